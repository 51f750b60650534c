// The per-user application settings "app_setting.xml": the last selected media per printer and
// the printer status list's columns.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "AppSpec/AppSpec.h"
#include "CommonUtil/CommonUtil.h"
#include "XMLParser/XmlNodeHandles.h"
#include "XMLParser/XmlParser.h"

namespace {

// Loads and saves an XML file that holds a media value per printer id and the columns of the
// status list. LoadAppSetting resolves the path, fills m_selectedMedia and m_dispItems and records
// in m_appSettingUnread whether an existing file could not be taken in. SaveAppSetting builds a
// new document from its arguments, not from those members, and writes it to the path the load has
// set, so the load must come first. While the unread mark stands, a save first renames the old
// file and gives up if that fails.
constexpr size_t kXPathBufferSize = 512;

const char* flagText(bool flag) { return flag ? "1" : "0"; }

}  // namespace

CAppSpec::DispItems CAppSpec::GetDefaultPrinterStatusDispItems() const {
  static const DispItems kDefaultStatusDispSetting = {
      {0, "icon", 27, true, true, true, false},
      {1, "printerName", 150, true, true, false, true},
      {2, "port", 100, true, false, false, true},
      {3, "occurredNum", 100, true, false, false, true},
      {4, "status", 500, true, false, false, true},
      {5, "productName", 150, false, false, false, true},
      {6, "deviceLocation", 150, false, false, false, true},
      {7, "firmVersion", 140, false, false, false, true},
      {8, "serialNumber", 100, false, false, false, true},
  };
  return kDefaultStatusDispSetting;
}

// False means the columns were not read, yet the object stays usable: m_selectedMedia may already
// hold the file's media, and m_dispItems keeps its former columns or gets the defaults.
bool CAppSpec::LoadAppSetting() {
  CXmlParser parser;
  parser.SetLoggingInfo(m_pLoggingInfo);
  m_appSettingPath = RegistryAppSettingPath();
  m_appSettingName = RegistryAppSettingName();
  bool answer = false;
  m_appSettingUnread = false;
  if (!m_appSettingPath.empty() && !m_appSettingName.empty()) {
    m_appSettingPath = velmora::commonutil::joinPath(m_appSettingPath, m_appSettingName);
    // lstat does not follow a link, so a link whose target is gone still counts as present and is
    // later moved aside instead of overwritten.
    struct stat st {};
    const bool present = !m_appSettingPath.empty() && lstat(m_appSettingPath.c_str(), &st) == 0;
    if (!m_appSettingPath.empty() && parser.Load(m_appSettingPath.c_str()) == 0) {
      m_selectedMedia = GetSelectedMediaList(parser);
      answer = ReadPrinterStatusDispItem(parser, &m_dispItems);
      if (!answer) VELMORA_APPLOG_E(0, "failed to read printerStatusDispItem.");
    }
    // True only when something stood at the path and its columns were not read. With no file at
    // all the mark stays false and the first save simply creates one.
    m_appSettingUnread = present && !answer;
  }
  // A file without column items also reads as success and leaves m_dispItems alone, so emptiness,
  // not answer, decides on the defaults.
  if (m_dispItems.empty()) m_dispItems = GetDefaultPrinterStatusDispItems();
  return answer;
}

// A bad entry costs only itself: a missing id or media is logged and skipped. A failed count gives
// an empty map, which LoadAppSetting does not treat as an error.
CAppSpec::MediaMap CAppSpec::GetSelectedMediaList(const CXmlParser& parser) const {
  MediaMap media;
  if (m_appSettingPath.empty()) return media;
  unsigned long count = 0;
  if (parser.GetNodeCount("apptemsetting/lastselectedmedia/printer", count) != 0) return media;
  // XPath positions start at 1, so a count of 2 reads printer[1] and printer[2].
  for (unsigned long i = 1; i <= count; ++i) {
    char idPath[kXPathBufferSize];
    char mediaPath[kXPathBufferSize];
    if (snprintfMac(idPath, sizeof idPath, "lastselectedmedia/printer[%lu]/@id", i) < 0 ||
        snprintfMac(mediaPath, sizeof mediaPath, "lastselectedmedia/printer[%lu]/@media", i) < 0)
      continue;
    std::string id;
    std::string value;
    if (parser.GetAttributeValue(idPath, id) != 0) {
      VELMORA_APPLOG_E(0, "Failed to GetAttributeValue(%s)", idPath);
      continue;
    }
    if (parser.GetAttributeValue(mediaPath, value) != 0) {
      VELMORA_APPLOG_E(0, "Failed to GetAttributeValue(%s)", mediaPath);
      continue;
    }
    media.emplace(std::move(id), std::move(value));  // the first entry of an id wins
  }
  return media;
}

// Stricter than GetSelectedMediaList: one attribute that is missing or does not convert ends the
// whole read with false. The texts of an item are all fetched before the first is converted.
bool CAppSpec::ReadPrinterStatusDispItem(const CXmlParser& parser, DispItems* columns) const {
  if (!columns) {
    VELMORA_APPLOG_E(0, "invalid parameter.");
    return false;
  }
  constexpr const char kCountPath[] = "apptemsetting/printerStatusDispItem/item";
  unsigned long count = 0;
  const unsigned counted = parser.GetNodeCount(kCountPath, count);
  // Result 5 with a count of zero is accepted like a plain zero: true comes back and *columns is
  // not touched. Any other non-zero result, or 5 with a count, is an error.
  if ((counted == 5 || counted == 0) && count == 0) return true;
  if (counted != 0) {
    VELMORA_APPLOG_E(0, "failed to get node count. xpath[%s]", kCountPath);
    return false;
  }
  static constexpr const char* kAttributes[] = {"display", "edit",  "fixedDisp", "fixedPos",
                                                "id",      "order", "width"};
  // These indexes must follow the order of kAttributes, since values[a] holds the text of
  // kAttributes[a]. For the second item, a = 6 reads printerStatusDispItem/item[2]/@width into
  // values[6], which is values[kWidth].
  enum { kDisplay, kEdit, kFixedDisp, kFixedPos, kId, kOrder, kWidth };
  DispItems read;
  for (unsigned long i = 1; i <= count; ++i) {
    const std::string prefix = "printerStatusDispItem/item[" + std::to_string(i) + "]/@";
    std::string values[7];
    for (size_t a = 0; a < 7; ++a) {
      const std::string path = prefix + kAttributes[a];
      if (parser.GetAttributeValue(path.c_str(), values[a]) != 0) {
        VELMORA_APPLOG_E(0, "failed to get attribute value. xpath[%s]", path.c_str());
        return false;
      }
    }
    _tagPrinterStatusDispItem column;
    column.id = values[kId];
    if (!CommonUtil::string10_to_uint32(values[kOrder].c_str(), &column.order)) {
      VELMORA_APPLOG_E(0, "failed to convert orderString to uint. string[%s]", values[kOrder].c_str());
      return false;
    }
    if (!CommonUtil::string10_to_int32(values[kWidth].c_str(), &column.width)) {
      VELMORA_APPLOG_E(0, "failed to convert widthString to int. string[%s]", values[kWidth].c_str());
      return false;
    }
    const struct {
      size_t value;
      bool* flag;
      const char* message;
    } kFlags[] = {
        {kDisplay, &column.display, "failed to convert displayString to bool. string[%s]"},
        {kFixedDisp, &column.fixedDisp, "failed to convert fixedDispString to bool. string[%s]"},
        {kFixedPos, &column.fixedPos, "failed to convert fixedPosString to bool. string[%s]"},
        {kEdit, &column.edit, "failed to convert editString to bool. string[%s]"},
    };
    for (const auto& flag : kFlags) {
      if (!CommonUtil::string10_to_bool(values[flag.value].c_str(), flag.flag)) {
        VELMORA_APPLOG_E(0, flag.message, values[flag.value].c_str());
        return false;
      }
    }
    read.push_back(std::move(column));
  }
  *columns = std::move(read);  // all or nothing
  return true;
}

// The first two arguments are ignored. Media nodes that cannot be added are only logged, while a
// failure in the columns stops the save before the file on disk is touched.
bool CAppSpec::SaveAppSetting(bool, unsigned int, const MediaMap& media, const DispItems& columns) {
  CXmlParser parser;
  parser.SetLoggingInfo(m_pLoggingInfo);
  if (parser.LoadXmlLibrary() != 0) return false;
  unsigned err = 0;
  void* document = parser.CreateNewDoc("apptemsetting", "1.0", "utf-8", &err);
  if (!document || err != 0) {
    if (document) parser.DeleteDoc(document);
    return false;
  }
  bool saved = false;
  {
    // The handles live only in this inner block, so they are gone before DeleteDoc is called on
    // the document they belong to.
    CXmlNodeHandles handles(parser);
    void* root = handles.keep(parser.GetDocumentElement(document, &err));
    if (root && err == 0) {
      AddNodeLastSelectedMedia(parser, root, media);
      if (!AddNodePrinterStatusDispItem(parser, root, columns)) {
        VELMORA_APPLOG_E(0, "failed to add printerStatusItem.");
      } else if (KeepUnreadAppSettingAside()) {
        // The plug-in writes a temporary file beside the target and renames it over the target.
        saved = parser.Save(document, m_appSettingPath.c_str()) == 0;
      }
    }
  }
  parser.DeleteDoc(document);
  return saved;
}

// A damaged file, a folder, or one the launch was refused: what it holds was never read, so the save
// must not replace it.
bool CAppSpec::KeepUnreadAppSettingAside() {
  if (!m_appSettingUnread) return true;
  const std::string aside = m_appSettingPath + ".bad";
  // rename replaces an earlier .bad file, so only the latest unread one is kept, for example
  // app_setting.xml as app_setting.xml.bad. ENOENT passes, since a file that has vanished leaves
  // nothing to protect.
  if (rename(m_appSettingPath.c_str(), aside.c_str()) != 0 && errno != ENOENT) {
    VELMORA_APPLOG_E(static_cast<uint32_t>(errno),
                     "the application settings %s could not be read and not be kept aside as %s (%s); "
                     "they are not replaced.",
                     m_appSettingPath.c_str(), aside.c_str(), std::strerror(errno));
    return false;
  }
  VELMORA_APPLOG_E(0, "the application settings %s could not be read: kept as %s.", m_appSettingPath.c_str(),
                   aside.c_str());
  // Cleared so that the next save does not push the newly written file over the one kept as .bad.
  m_appSettingUnread = false;
  return true;
}

// Best effort: a printer node that cannot be added is skipped, and a failed attribute leaves the
// node without it. GetSelectedMediaList later passes over such an entry, as it needs both
// attributes.
void CAppSpec::AddNodeLastSelectedMedia(CXmlParser& parser, void* parent, const MediaMap& media) {
  CXmlNodeHandles handles(parser);
  unsigned err = 0;
  void* list =
      handles.keep(parser.AddSimpleNode(parent, "lastselectedmedia", nullptr, nullptr, nullptr, &err));
  if (!list || err != 0) {
    VELMORA_APPLOG_E(err, "Failed to xmlParser.AddSimpleNode (%s) (pNode = %p)", "lastselectedmedia", list);
    return;
  }
  for (const auto& [id, value] : media) {
    void* printer = handles.keep(parser.AddSimpleNode(list, "printer", nullptr, nullptr, nullptr, &err));
    if (!printer || err != 0) {
      VELMORA_APPLOG_E(err, "Failed to xmlParser.AddSimpleNode (%s) (pNodePrinter = %p)", "printer", printer);
      continue;
    }
    if (parser.SetAttribute(printer, "id", id.c_str()) != 0)
      VELMORA_APPLOG_E(0, "Failed to xmlParser.SetAttribute (%s=%s)", "id", id.c_str());
    if (parser.SetAttribute(printer, "media", value.c_str()) != 0)
      VELMORA_APPLOG_E(0, "Failed to xmlParser.SetAttribute (%s=%s)", "media", value.c_str());
  }
}

// The columns must be complete, because ReadPrinterStatusDispItem rejects the whole list for one
// missing attribute. An empty list is valid and leaves a node without items, which loads as the
// defaults if no columns are held.
bool CAppSpec::AddNodePrinterStatusDispItem(CXmlParser& parser, void* parent, const DispItems& columns) {
  if (!parent) {
    VELMORA_APPLOG_E(0, "invalid parameter.");
    return false;
  }
  CXmlNodeHandles handles(parser);
  unsigned err = 0;
  void* list =
      handles.keep(parser.AddSimpleNode(parent, "printerStatusDispItem", nullptr, nullptr, nullptr, &err));
  if (!list || err != 0) {
    VELMORA_APPLOG_E(err, "failed to add printerStatusDispItem node.");
    return false;
  }
  bool answer = true;
  for (const _tagPrinterStatusDispItem& column : columns) {
    void* item = handles.keep(parser.AddSimpleNode(list, "item", nullptr, nullptr, nullptr, &err));
    if (!item || err != 0) {
      VELMORA_APPLOG_E(err, "failed to add item node.");
      return false;
    }
    // Named strings, because attributes holds only their c_str pointers, which must stay valid
    // through the loop below.
    const std::string order = std::to_string(column.order);
    const std::string width = std::to_string(column.width);
    const std::pair<const char*, const char*> attributes[] = {
        {"order", order.c_str()},
        {"id", column.id.c_str()},
        {"width", width.c_str()},
        {"display", flagText(column.display)},
        {"fixedDisp", flagText(column.fixedDisp)},
        {"fixedPos", flagText(column.fixedPos)},
        {"edit", flagText(column.edit)},
    };
    for (const auto& [name, value] : attributes) {
      if (parser.SetAttribute(item, name, value) != 0) {
        VELMORA_APPLOG_E(0, "failed to add attribute. attribute name[%s] value[%s]", name, value);
        answer = false;
      }
    }
    if (!answer) break;
  }
  return answer;
}
