// The managed printer list file: reading it record by record, writing it in one piece.
#include "MngPrinterListModel/MngPrinterList.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "CommonUtil/CommonUtil.h"
#include "RecordReading.h"
#include "XMLParser/XmlNodeHandles.h"
#include "XMLParser/XmlParser.h"
#include "list_log.h"

using velmora::commonutil::xmlSafeText;

// A failed step of a save: its line, and nothing is written.
#define SAVE_FAIL(...)            \
  do {                            \
    LIST_LOG_E(err, __VA_ARGS__); \
    return false;                 \
  } while (0)

namespace {

// Ample for the paths built below: "model_name[" and "]" take 12 characters and a 64-bit index at
// most 20, which makes 33 with the terminator.
constexpr size_t kModelPathSize = 256;
// The app_info key of a managed list file.
constexpr const char* kListKey = "OV";

// Letter case is ignored, so "USB" passes as well as "usb"; the caller stores the type as it was
// spelled.
bool isPortType(const std::string& type) {
  for (const char* known : {"usb", "ipv4", "ipv6", "bonjour"})
    if (strcasecmp(type.c_str(), known) == 0) return true;
  return false;
}

}  // namespace

// A failed allocation or lock leaves m_printerList null instead of throwing, and the methods that
// use the list test for that. When a lock was asked for and cannot be made, the list is given up,
// so that it is not used unlocked.
CMngPrinterList::CMngPrinterList(bool withLock) : m_printerList(new (std::nothrow) CPrinterList) {
  if (!m_printerList) {
    LIST_LOG_E(0, "no memory.");
    return;
  }
  if (withLock && !m_printerList->InitLock()) {
    LIST_LOG_E(0, " InitLock fail.");
    m_printerList.reset();
  }
}

CMngPrinterList::~CMngPrinterList() = default;

// Fills record from one printer element and returns false when a required part is missing or
// invalid. It goes on after a fault, so one call logs every fault of the record; the caller must
// drop a record that gave false.
bool CMngPrinterList::ReadRecord(unsigned long index, velmora::mngprinterlistmodel::RecordReading& reading,
                                 CBasePrinterInfo& record) const {
  using Field = velmora::mngprinterlistmodel::RecordReading::Field;
  const int count = static_cast<int>(index);
  bool kept = true;
  // A missing node and an empty one read the same: empty.
  static const std::string kNone;
  // has() tells a missing node from an empty one, which text() cannot. The port, host name and
  // tracking name checks below depend on that difference.
  auto has = [&](Field field) { return reading.Found(field) != nullptr; };
  auto text = [&](Field field) -> const std::string& {
    const std::string* found = reading.Found(field);
    return found ? *found : kNone;
  };

  const std::string& model = text(Field::Model);
  if (model.empty()) {
    LIST_LOG_E(0, "fail parse model name (count = %d)", count);
    kept = false;
  }
  record.SetModelName(model);
  // A record without a display name shows its model name instead, so a missing name is no fault.
  record.SetDisplayName(text(Field::Name).empty() ? model : text(Field::Name));
  record.SetSerialNo(text(Field::Serial));
  if (text(Field::Mac).empty()) {
    LIST_LOG_E(0, "fail parse mac address (count = %d)", count);
    kept = false;
  }
  record.SetMacAddress(text(Field::Mac));
  // Only a missing port is a fault, not an empty one: Save writes an empty port text for a bonjour
  // printer and keeps its name in host_name.
  if (!has(Field::Port)) {
    LIST_LOG_E(0, "fail parse port name (count = %d)", count);
    kept = false;
  }
  record.SetPortName(text(Field::Port));

  const std::string& type = text(Field::Type);
  if (type.empty()) {
    LIST_LOG_E(0, "fail parse port type (count = %d)", count);
    kept = false;
  } else if (!isPortType(type)) {
    LIST_LOG_E(0, "invalid port type %s (count = %d)", type.c_str(), count);
    kept = false;
  }
  record.SetPortType(type);
  if (!text(Field::Option).empty())
    record.SetPortOption(text(Field::Option));
  else
    LIST_LOG_D(0, "fail parse port option (count = %d)", count);

  // The location id is required for usb only. For other types it may be empty and the record keeps
  // its initial value, but a text that is not a number drops the record whatever its type.
  if (const std::string& location = text(Field::Location); location.empty()) {
    if (strcasecmp(type.c_str(), "usb") == 0) {
      LIST_LOG_E(0, "fail parse port location_id (count = %d)", count);
      kept = false;
    }
  } else {
    uint32_t locationId = 0;
    if (reading.ToUint32(location.c_str(), &locationId)) {
      record.SetLocationId(locationId);
    } else {
      LIST_LOG_E(0, "invalid port location_id %s (count = %d)", location.c_str(), count);
      kept = false;
    }
  }
  int32_t nicIndex = 0;
  // A missing or unreadable index becomes 0 and does not drop the record. The reset also discards
  // anything a failed conversion may have left in nicIndex.
  if (!has(Field::Nic) || !reading.ToInt32(text(Field::Nic).c_str(), &nicIndex)) nicIndex = 0;
  record.SetNicIndex(nicIndex);

  // Presence is kept apart from the text, so that a tracking name that exists but is empty is
  // written again by Save, and one that was absent stays absent.
  record.SetExistTrackingName(has(Field::Tracking));
  record.SetTrackingName(text(Field::Tracking));
  if (type == "bonjour") {
    if (!has(Field::Host)) {
      LIST_LOG_E(0, "fail parse host name (count = %d)", count);
      kept = false;
    } else {
      // Replaces the port text set above. An element with an empty port and host_name
      // "printer.local" ends up with the port name "printer.local".
      record.SetPortName(text(Field::Host));
    }
  }
  record.SetSupportQoltService(text(Field::Services));
  // Only the exact text "1" means available; "0", "true", an empty text and a missing node all
  // give false.
  record.SetCalibrationAvailable(text(Field::Calibration) == "1");
  return kept;
}

// Replaces the list with the content of the file. The old records go first, so after a missing,
// unparsable or foreign file the list is empty. MPL_LOAD_PART means that at least one record was
// dropped and the others were loaded.
int CMngPrinterList::Load(const char* path) {
  if (!m_printerList) {
    LIST_LOG_E(0, "fail printerlist is null.");
    return MPL_LOAD_NO_LIST;
  }
  m_printerList->Clear();
  m_loadedVersion.clear();
  if (!ExistsFile(path)) return MPL_LOAD_NO_FILE;
  using velmora::mngprinterlistmodel::ListFileWalk;
  using velmora::mngprinterlistmodel::RecordReading;
  // The records in one streaming pass, no document kept: each is added when its element ends, once
  // the file is known to be a managed list; those met before that are kept and read after the file.
  bool dropped = false;
  auto add = [&](unsigned long index, RecordReading& reading) {
    CBasePrinterInfo record;
    if (ReadRecord(index, reading, record))
      m_printerList->Add(std::move(record));
    else
      dropped = true;
  };
  // Records met before the key is known. Once one is held back, the later ones are too, which
  // keeps the file's order: with printers 1 and 2 before app_info and 3 after it, all three are
  // held and then added as 1, 2, 3.
  std::vector<std::pair<unsigned long, RecordReading::Kept>> early;
  ListFileWalk walk([&](const ListFileWalk& file, unsigned long index, RecordReading& reading) {
    const std::string* key = file.Key();
    if (!file.RootIsList() || (key && *key != kListKey)) return;  // nothing of this file is loaded
    if (key && early.empty())
      add(index, reading);
    else
      early.emplace_back(index, reading.Keep());
  });
  CXmlParser parser;
  parser.SetLoggingInfo(m_pLoggingInfo);
  const unsigned parsed = parser.Stream(path, ListFileWalk::kDepth,
                                        [&](const XpdStreamedElement& element) { walk.Element(element); });
  // The parser may meet a fault after some records were already added, so the list is cleared and
  // no partial content is left.
  if (parsed != 0) {
    m_printerList->Clear();  // what came before the fault
    LIST_LOG_E(parsed, "fail xmlParser.Load (%s)", path);
    return MPL_LOAD_UNPARSABLE;
  }
  // The key and version can only be judged once the whole file has been walked. This call also
  // stores the version that Save writes back.
  const bool formatRight = AcceptListFormat(walk.Key(), walk.Version());
  if (!formatRight) LIST_LOG_W(0, "printer list format is wrong. (%s)", path);
  if (!formatRight || !walk.RootIsList()) {
    LIST_LOG_E(2, "fail CMngPrinterList::Load(%s)", path);
    m_printerList->Clear();
    return MPL_LOAD_NOT_A_LIST;
  }
  // One reading object is refilled for each held record, which then passes the same checks as one
  // read directly, so it can still set dropped.
  RecordReading reading;
  for (const auto& [index, kept] : early) {
    reading.Restore(kept);
    add(index, reading);
  }
  return dropped ? MPL_LOAD_PART : MPL_LOAD_OK;
}

// Makes the same decision as Load for a document that is already parsed. The version is only
// looked up under the right key; a null pointer tells AcceptListFormat that a value could not be
// read.
bool CMngPrinterList::CheckPrinterListFormat(const CXmlParser& parser) {
  std::string key, version;
  const bool keyRead = parser.GetAttributeValue("app_info/@key", key) == 0;
  const bool versionRead = keyRead && key == kListKey && parser.GetAttributeValue("@version", version) == 0;
  return AcceptListFormat(keyRead ? &key : nullptr, versionRead ? &version : nullptr);
}

// The key alone decides. A missing version is logged but accepted, and m_loadedVersion then keeps
// its value, which Load has emptied beforehand.
bool CMngPrinterList::AcceptListFormat(const std::string* key, const std::string* version) {
  if (!key) {
    LIST_LOG_E(0, "fail xmlParser.GetAttributeValue (%s)", "app_info/@key");
    return false;
  }
  if (*key != kListKey) return false;
  if (!version)
    LIST_LOG_E(0, "fail xmlParser.GetAttributeValue (%s)", "@version");
  else
    m_loadedVersion = *version;
  return true;
}

// Builds the whole document in memory and writes it as the last step, so a failure while building
// leaves the file on disk as it was. With all false, records of type "usb" and "ipv6" are left
// out.
bool CMngPrinterList::Save(const char* path, bool all) const {
  if (!m_printerList) {
    LIST_LOG_E(0, "fail printerlist is null.");
    return false;
  }
  CXmlParser parser;
  parser.SetLoggingInfo(m_pLoggingInfo);
  if (parser.LoadXmlLibrary() != 0) {
    LIST_LOG_E(0, "fail xmlParser.LoadXmlLibrary (%s)", path ? path : "");
    return false;
  }
  // Shared by the lambdas below and by SAVE_FAIL, which logs it; each parser step either fills it
  // through the pointer or is assigned to it.
  unsigned err = 0;
  void* document = parser.CreateNewDoc("mngprinter", "1.0", "utf-8", &err);
  if (!document || err != 0) {
    LIST_LOG_E(err, "fail xmlParser.CreateNewDoc (pXmlDoc = %p)", document);
    if (document) parser.DeleteDoc(document);
    return false;
  }
  bool saved = false;
  {
    // The inner block ends the life of handles before DeleteDoc is called, so the node handles are
    // released while their document still exists.
    CXmlNodeHandles handles(parser);
    // Every text a printer or an operator gave is made one that XML can hold.
    auto add = [&](void* parent, const char* name, const std::string& value, const char* attribute = nullptr,
                   const std::string& attributeValue = "", int cdata = 0) {
      // The temporary strings of xmlSafeText live until this full expression ends, so their
      // c_str() pointers hold during the call. Without an attribute name, attributeValue is
      // ignored.
      return handles.keep(parser.AddSimpleNode(parent, name, xmlSafeText(value).c_str(), attribute,
                                               attribute ? xmlSafeText(attributeValue).c_str() : nullptr,
                                               &err, nullptr, cdata));
    };
    // A lambda, so that the return inside SAVE_FAIL leaves only this part and the document is
    // still deleted afterwards.
    auto writeAll = [&]() -> bool {
      void* root = handles.keep(parser.GetDocumentElement(document, &err));
      if (!root || err != 0) SAVE_FAIL("fail xmlParser.GetDocumentElement (rootNode = %p)", root);
      void* appInfo = handles.keep(parser.AddSimpleNode(root, "app_info", nullptr, "key", kListKey, &err));
      if (!appInfo || err != 0)
        SAVE_FAIL("fail xmlParser.AddSimpleNode (%s)(pNodeKey = %p)", "app_info", appInfo);
      if ((err = parser.SetAttribute(root, "version", xmlSafeText(m_loadedVersion).c_str())) != 0)
        SAVE_FAIL("fail xmlParser.SetAttribute (%s)", "version");
      void* list = handles.keep(parser.AddSimpleNode(root, "printer_list", nullptr, nullptr, nullptr, &err));
      if (!list || err != 0)
        SAVE_FAIL("fail xmlParser.AddSimpleNode (%s) (pNodePrinterList = %p)", "printer_list", list);
      for (uint32_t id : m_printerList->GetPrinterIds()) {
        CBasePrinterInfo record;
        // An id that no longer leads to a record fails the whole save, rather than writing a list
        // that silently lacks a printer.
        if (!m_printerList->GetPrinterInfo(id, record)) SAVE_FAIL("fail m_printerList->GetPrinterInfo");
        if (!all && (record.PortType() == "usb" || record.PortType() == "ipv6")) continue;
        void* printer = handles.keep(parser.AddSimpleNode(list, "printer", nullptr, nullptr, nullptr, &err));
        if (!printer || err != 0)
          SAVE_FAIL("fail xmlParser.AddSimpleNode (%s) (pNodePrinter = %p)", "printer", printer);
        // The values are pointers into record, which lives until the end of this turn of the loop.
        const std::pair<const char*, const std::string*> texts[] = {{"name", &record.DisplayName()},
                                                                    {"model_name", &record.ModelName()},
                                                                    {"serial_number", &record.SerialNo()},
                                                                    {"mac_address", &record.MacAddress()}};
        for (const auto& [name, value] : texts) {
          // Comparing pointers is enough here, since name is taken from this very array; only the
          // display name is passed with the cdata argument set to 1.
          void* node = add(printer, name, *value, nullptr, "", name == texts[0].first ? 1 : 0);
          if (!node || err != 0)
            SAVE_FAIL("fail xmlParser.AddSimpleNode (%s:%s)(pNode = %p)", name, value->c_str(), node);
        }
        // A bonjour printer's name goes into host_name and its port text stays empty; ReadRecord
        // puts it back as the port name. For the other types the name is the port text itself.
        const bool bonjour = record.PortType() == "bonjour";
        void* port = add(printer, "port", bonjour ? "" : record.PortName(), "type", record.PortType());
        if (!port || err != 0)
          SAVE_FAIL("fail xmlParser.AddSimpleNode (%s:%s, %s:%s)", "port", record.PortName().c_str(), "type",
                    record.PortType().c_str());
        // These values are strings of their own and not pointers, because std::to_string returns
        // temporaries that would be gone before the loop.
        const std::pair<const char*, std::string> attributes[] = {
            {"location_id", std::to_string(record.LocationId())},
            {"nic_index", std::to_string(record.NicIndex())},
            {"option", record.PortOption()}};
        for (const auto& [name, value] : attributes)
          if ((err = parser.SetAttribute(port, name, xmlSafeText(value).c_str())) != 0)
            SAVE_FAIL("fail xmlParser.SetAttribute (%s)", name);
        if (record.ExistTrackingName() &&
            (err = parser.SetAttribute(port, "tracking_name", xmlSafeText(record.TrackingName()).c_str())) !=
                0)
          LIST_LOG_E(err, "fail xmlParser.SetAttribute (%s)",
                     "tracking_name");  // the record is still written
        if (bonjour &&
            (err = parser.SetAttribute(port, "host_name", xmlSafeText(record.PortName()).c_str())) != 0)
          SAVE_FAIL("fail xmlParser.SetAttribute (%s)", "host_name");
        void* services = add(printer, "support_qolt_service", record.SupportQoltService());
        if (!services || err != 0)
          SAVE_FAIL("fail xmlParser.AddSimpleNode (%s:%s)(pNode = %p)", "support_qolt_service",
                    record.SupportQoltService().c_str(), services);
        // Must stay "1" for available, the one text ReadRecord takes as true.
        const char* calibration = record.IsCalibrationAvailable() ? "1" : "0";
        if (!add(printer, "calibration_support", calibration) || err != 0)
          SAVE_FAIL("fail xmlParser.AddSimpleNode (%s:%s)", "calibration_support", calibration);
      }
      // Written once, to a temporary file renamed over the list: never half a file.
      if ((err = parser.Save(document, path)) != 0)
        SAVE_FAIL("fail save printer list (%s)", path ? path : "");
      return true;
    };
    saved = writeAll();
  }
  parser.DeleteDoc(document);
  return saved;
}

// Reads only the version and leaves the loaded list and m_loadedVersion alone. Returns 0 when
// read, 2 when the attribute does not exist, 3 when reading it failed otherwise, 4 when the file
// cannot be parsed and 5 when there is no such file.
int CMngPrinterList::GetPrinterListVersion(const char* path, std::string& version) const {
  version.clear();
  if (!ExistsFile(path)) return 5;
  CXmlParser parser;
  parser.SetLoggingInfo(m_pLoggingInfo);
  if (parser.Load(path) != 0) {
    LIST_LOG_E(0, "fail xmlParser.Load (%s)", path);
    return 4;
  }
  const unsigned read = parser.GetAttributeValue("@version", version);
  if (read == 0) return 0;
  // This 5 is the parser's code for an attribute that does not exist; it has nothing to do with
  // the 5 this method returns for a missing file.
  if (read == 5) {
    LIST_LOG_E(read, "%s is not exist", "@version");
    return 2;
  }
  LIST_LOG_E(read, "fail GetAttributeValue (%s)", "@version");
  return 3;
}

// A null argument leaves the present records untouched; it does not empty the list.
void CMngPrinterList::SetPrinterList(const CPrinterList* list) {
  if (!m_printerList || !list) {
    LIST_LOG_E(0, "fail printerlist is null.");
    return;
  }
  m_printerList->Copy(*list);
}

void CMngPrinterList::ClearPrinterList() {
  if (!m_printerList) {
    LIST_LOG_E(0, "m_printerList failed to create in Constructor.");
    return;
  }
  m_printerList->Clear();
}

// True only for a regular file, or a link to one, as stat follows links. A null or empty path, a
// directory and a file that stat cannot reach all give false.
bool CMngPrinterList::ExistsFile(const char* path) const {
  struct stat st {};
  return path && *path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// Appends to models without clearing it first, and a failure halfway leaves the names read so far
// in it. A file without any model name counts as a failure.
bool CMngPrinterList::LoadNonSupportedModelFile(const char* path, std::vector<std::string>& models) const {
  if (!ExistsFile(path)) {
    LIST_LOG_E(0, "file do not exist filePath=%s.", path ? path : "");
    return false;
  }
  CXmlParser parser;
  parser.SetLoggingInfo(m_pLoggingInfo);
  if (parser.Load(path) != 0) {
    LIST_LOG_E(0, "xmlParser.Load() failed filePath=%s.", path);
    return false;
  }
  unsigned long count = 0;
  if (parser.GetNodeCount("printer_model_list/model_name", count) != 0 || count == 0) {
    LIST_LOG_E(0, "xmlParser.GetNodeCount() failed [%s].", "printer_model_list/model_name");
    return false;
  }
  // Positions in an XML path start at 1, so the loop runs from 1 up to and including count.
  for (size_t i = 1; i <= count; ++i) {
    char node[kModelPathSize];
    const int written = std::snprintf(node, sizeof node, "model_name[%zu]", i);
    if (written <= 0 || static_cast<size_t>(written) >= sizeof node) {
      LIST_LOG_E(0, "swprintf_s() failed. NodeName=[%s] nodeCount=[%zu].", "model_name", i);
      return false;
    }
    std::string model;
    if (parser.GetElementText(node, model) != 0) {
      LIST_LOG_E(0, "failed xmlParser.GetElementText() [%s].", node);
      return false;
    }
    models.push_back(model);
  }
  return true;
}

// Deletes each printer whose model name equals a listed one exactly, letter case included. The
// result is 0 in every case, also without a list or after a failed delete, which is only logged.
int CMngPrinterList::FilterPrinterListByNonSupportedModelList(const std::vector<std::string>& models) {
  if (!m_printerList) return 0;
  for (uint32_t id : m_printerList->GetPrinterIds()) {
    CBasePrinterInfo record;
    // Unlike in Save, an id without a record is simply passed over: there is nothing left to
    // delete.
    if (!m_printerList->GetPrinterInfo(id, record)) continue;
    for (const std::string& model : models) {
      if (record.ModelName() != model) continue;
      if (!m_printerList->Delete(id)) LIST_LOG_E(0, "Delete() failed. printerId=%u.", id);
      // The record has been dealt with, so a model listed twice does not lead to a second Delete
      // of the same id.
      break;
    }
  }
  return 0;
}
