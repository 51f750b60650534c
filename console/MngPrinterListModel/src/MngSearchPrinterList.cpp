// Printer search through the discovery plug-in.
#include "MngPrinterListModel/MngSearchPrinterList.h"

#include <strings.h>

#include <cstring>
#include <new>

#include "CommonUtil/CommonUtil.h"
#include "CommonUtil/RunningJobs.h"
#include "MngPrinterListModel/DeviceID1284.h"
#include "PrinterDeviceAccess/ConnectionController.h"
#include "PrinterDeviceAccess/PrinterDeviceAccess.h"
#include "list_log.h"
#include "velmora/discovery.h"

namespace {

constexpr size_t kDeviceIdBufferSize = 1024;
constexpr size_t kMaxAddressLength = 255;
constexpr const char* kVrmpuPortOption = "262144";  // 0x40000

using velmora::commonutil::DiscoveryPlugin;

// The search request for one of the operator's search types.
tagPDSearchInfo requestFor(int searchType, const std::string& address, uint32_t timeout, uint32_t hopCount,
                           uint32_t cancelInterval, const char* community) {
  tagPDSearchInfo request;
  // Zeroing sets the defaults the cases below rely on: no separate notification, no option text
  // for USB and Bonjour, and a terminator after the copied address.
  std::memset(&request, 0, sizeof request);
  bool withCommunity = true;
  // Any search type not named here ends up as a Bonjour search.
  switch (searchType) {
    case SEARCH_LOCAL_NETWORKS:
      request.searchType = PD_SEARCH_SNMP_MULTICAST, request.isEachNotify = 1;
      break;
    case SEARCH_IPV4_ADDRESS: request.searchType = PD_SEARCH_SNMP_V4; break;
    case SEARCH_IPV6_ADDRESS: request.searchType = PD_SEARCH_SNMP_V6; break;
    case SEARCH_USB: request.searchType = PD_SEARCH_USB, withCommunity = false; break;
    default: request.searchType = PD_SEARCH_BONJOUR, withCommunity = false; break;
  }
  if (withCommunity) {
    request.searchType |= PD_OPTION_COMMUNITY;
    // Only the pointer is stored, so the caller's community text must outlive the request.
    request.optionText = community;
  }
  if (searchType == SEARCH_IPV4_ADDRESS || searchType == SEARCH_IPV6_ADDRESS)
    std::strncpy(request.ipaddr, address.c_str(), kMaxAddressLength);  // the last byte stays 0
  // The field holds 16 bits, so intervals up to 65535 ms or units pass unchanged.
  request.cancelInterval = static_cast<uint16_t>(cancelInterval);
  request.searchTimeout = timeout;
  request.ttl = hopCount;
  return request;
}

// A fixed text field of a found record, bounded by its field even without its terminator.
template <size_t N>
std::string fieldText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

}  // namespace

CMngSearchPrinterList::CMngSearchPrinterList(CConnectionController* controller)
    : CMngPrinterList(true), m_pConController(shareController(controller)) {}

// The search thread works on this object through a plain pointer, so the destructor stops it and
// waits, up to the limit, for it to leave.
CMngSearchPrinterList::~CMngSearchPrinterList() { StopAndWait(nullptr, kDeleteWaitLimit); }

bool CMngSearchPrinterList::SearchPrinter(ISearchResultCb* callback, int searchType, const char* address,
                                          uint32_t timeout, uint32_t hopCount, uint32_t cancelInterval,
                                          const char* communityName) {
  if (!callback) {
    LIST_LOG_E(0, "param NG CMngSearchPrinterList::SearchPrinter");
    return false;
  }
  // The hold is taken before any state changes, so a search refused after a stop leaves the fields
  // of the last one intact. The thread gets its own copy.
  velmora::commonutil::CallbackDrain::Hold hold = m_drain.Enter();
  if (!hold) {
    LIST_LOG_E(0, "search refused: the search list is stopped.");
    return false;
  }
  // Everything the thread reads is set before it starts. Address and community are copied, but the
  // callback is kept as a pointer and has to live until the completion callback has returned.
  // Printers already in the list stay there.
  m_searching = true;
  m_cancel = false;
  m_added = 0;
  m_leftOut = 0;
  m_pCallback = callback;
  m_searchType = searchType;
  m_address = address ? address : "";
  m_timeout = timeout;
  m_hopCount = hopCount;
  m_cancelInterval = cancelInterval;
  m_communityName = communityName ? communityName : "";
  // The community name is a secret of the network: only whether one is set is logged.
  LIST_LOG_I(0, "searchType=%d, ipaddress=%s, timeout=%d, hopCount=%d, cancelInterval=%d, communityName=%s",
             searchType, m_address.c_str(), static_cast<int>(timeout), static_cast<int>(hopCount),
             static_cast<int>(cancelInterval), m_communityName.empty() ? "(none)" : "(set)");
  // Preset so that a bad_alloc, which is swallowed below, is handled like any other failure to
  // start the thread.
  int error = ENOMEM;
  // The thread holds its own share of the counter, so the decrement after seachMainThread does not
  // go through the list object.
  std::shared_ptr<std::atomic<int>> threads = m_threads;
  // Counted before the start; otherwise SearchPrintersForImport could read 0 while its thread has
  // yet to run.
  ++*threads;
  try {
    // The claim lasts until the thread has left this list's code.
    error = velmora::commonutil::StartDetachedThread([this, hold, threads]() mutable {
      seachMainThread(this);
      --*threads;
      hold.Release();
    });
  } catch (const std::bad_alloc&) {
  }
  // No thread will undo the count or the searching flag now, so both are reset here.
  if (error != 0) {
    LIST_LOG_E(static_cast<unsigned>(error), "fail pthread_create CMngSearchPrinterList::seachMainThread");
    --*threads;
    m_searching = false;
    return false;
  }
  return true;
}

void CMngSearchPrinterList::seachMainThread(CMngSearchPrinterList* list) {
  if (!list) return;
  // The log macros use this name, and a static method has no member of its own to offer them.
  const LoggingInfo* m_pLoggingInfo = list->m_pLoggingInfo;
  // Stays the result when the plug-in cannot be loaded or lacks the search function, so the caller
  // still gets its completion callback.
  int result = PD_ERROR;
  {
    // The block ends the use of the plug-in before the completion callback runs.
    DiscoveryPlugin plugin;
    if (const DiscoveryPlugin::Outcome loaded = plugin.Load(); loaded != DiscoveryPlugin::Loaded) {
      if (loaded == DiscoveryPlugin::NoPath)
        LIST_LOG_E(0, "fail CommonUtil::createFilePathFromModulePath %s", PDISCOVERY_BUNDLE_NAME);
      LIST_LOG_E(0, "param NG CMngSearchPrinterList::seachMainThread");
    } else if (auto search = plugin.Bind<PFN_PDSearchPrinter>("PDSearchPrinter")) {
      // The community copy lives on this thread until the plug-in has returned.
      const std::string community = list->m_communityName;
      const tagPDSearchInfo request = requestFor(list->m_searchType, list->m_address, list->m_timeout,
                                                 list->m_hopCount, list->m_cancelInterval, community.c_str());
      // This call lasts as long as the search. Meanwhile the plug-in hands over printers through
      // cbSearchNotify and asks through cbSearchCancel whether to go on, both with list as their
      // user pointer.
      result = list->ResultSeen(search(&request, cbSearchNotify, cbSearchCancel, list));
    }
  }
  list->FinishSearch();
  // After a stop the owner may already have dropped the callback, so it is not called any more.
  if (list->m_drain.Stopped())
    LIST_LOG_I(0, "search stopped: completion callback skipped.");
  else if (list->m_pCallback)
    list->m_pCallback->SearchPrinterCompleteCallback(result);
}

int CMngSearchPrinterList::ResultSeen(unsigned result) const {
  // Bonjour printers are checked here: when every one that answered was left out, none of them
  // can be managed.
  if (result == PD_FOUND && m_added == 0 && m_leftOut > 0) result = PD_NOT_MANAGEABLE;
  if (result == PD_FOUND || result == PD_NOT_FOUND || result == PD_CANCELLED)
    LIST_LOG_I(result, "printer search ended: %u found.", m_added.load());
  else
    LIST_LOG_E(result, "printer search ended without a full list: %u found.", m_added.load());
  return static_cast<int>(result);
}

bool CMngSearchPrinterList::StopAndWait(const std::function<void()>& pumpEvents,
                                        std::chrono::milliseconds limit) {
  // Makes the next cbSearchCancel end the search, so the wait below is normally short.
  m_cancel = true;
  const bool drained = m_drain.StopAndWait(pumpEvents, limit);
  if (!drained) LIST_LOG_E(0, "search thread still running after the stop's time limit.");
  return drained;
}

bool CMngSearchPrinterList::RecordOf(const tagPDPrinterInfo& found, CBasePrinterInfo& record) const {
  const std::string deviceName = fieldText(found.deviceName);
  record.SetDisplayName(deviceName);
  record.SetModelName(deviceName);
  record.SetSerialNo(fieldText(found.serialNo));
  record.SetPortName(fieldText(found.port));
  record.SetLocationId(found.locationId);
  record.SetNicIndex(static_cast<int32_t>(found.nicIndex));
  std::string option;
  // A missing port option does not cost the printer its place: the record goes on with an empty
  // one.
  if (!GetPortOption(&found, option)) {
    LIST_LOG_E(0, "GetPortOption() failed.");
    option.clear();
  }
  record.SetPortOption(option);
  switch (found.portType) {
    case PD_PORT_IPV4: record.SetPortType("ipv4"); break;
    case PD_PORT_IPV6: record.SetPortType("ipv6"); break;
    case PD_PORT_USB:
      record.SetPortType("usb");
      record.SetV4DriverBlocked(false);
      break;
    // A Bonjour record carries too little to judge the printer, so the device itself is asked for
    // its ID. This is the one port type for which RecordOf can return false, and cbSearchNotify
    // counts such a printer in m_leftOut.
    case PD_PORT_BONJOUR: {
      const std::string service = fieldText(found.serviceName);
      record.SetPortType("bonjour");
      record.SetPortName(service);
      char deviceId[kDeviceIdBufferSize] = {};
      CPrinterDeviceAccess access(m_retryCount, m_retryInterval, m_pConController.get());
      access.SetLoggingInfo(m_pLoggingInfo);
      const int read =
          access.GetDeviceID(service.c_str(), "bonjour", option.c_str(), 0, 0, deviceId, sizeof deviceId);
      // Parse needs a terminated text, even if the answer fills the whole buffer.
      deviceId[sizeof deviceId - 1] = '\0';
      CPrinterDeviceID1284 parsed;
      if (read != 0) {
        LIST_LOG_E(static_cast<unsigned>(read), "GetDeviceID() failed. printer=%s", service.c_str());
        return false;
      }
      if (!parsed.Parse(deviceId)) {
        LIST_LOG_E(0, "DeviceID1284 Parse() failed. printer=%s", service.c_str());
        return false;
      }
      if (!parsed.SupportsQOLT()) {
        LIST_LOG_I(0, "QOLT is not Supported. printer=%s DeviceId=%s", service.c_str(), deviceId);
        return false;
      }
      // What the device reports replaces the names and serial number set from the search record
      // above.
      record.SetDisplayName(parsed.GetModelName());
      record.SetModelName(parsed.GetModelName());
      record.SetSerialNo(parsed.GetSerialNumber());
      break;
    }
    default:
      // The record is still accepted, but without a port type being set here.
      LIST_LOG_E(0, "cbSearchNotify portType is unknown (%d)", static_cast<int>(found.portType));
      break;
  }
  record.SetExtendedQoltSupported(AnalyzeVrmp(&found));
  return true;
}

void CMngSearchPrinterList::cbSearchNotify(const tagPDPrinterInfo* records, unsigned long count, void* user) {
  VELMORA_BARELOG(::velmora::logger::kInfo, 0, "callbacked from search library.");
  auto* list = static_cast<CMngSearchPrinterList*>(user);
  if (!list || !list->GetPrinterList()) return;
  const LoggingInfo* m_pLoggingInfo = list->m_pLoggingInfo;
  for (unsigned long i = 0; records && i < count; ++i) {
    CBasePrinterInfo record;
    if (!list->RecordOf(records[i], record)) {
      ++list->m_leftOut;
      continue;
    }
    list->GetPrinterList()->Add(record);
    ++list->m_added;
    LIST_LOG_I(0, "(%d)", static_cast<int>(record.PrinterId()));
    for (const std::string* text :
         {&record.DisplayName(), &record.SerialNo(), &record.PortName(), &record.PortType()})
      LIST_LOG_I(0, "  %s", text->c_str());
  }
  // Called once for each delivery, not for each printer, and also when all records of the delivery
  // were left out.
  if (list->m_pCallback && !list->m_drain.Stopped()) list->m_pCallback->SearchPrinterNotifyCallback();
}

void CMngSearchPrinterList::cbSearchCancel(int, int* cancel, void* user) {
  const auto* list = static_cast<const CMngSearchPrinterList*>(user);
  // Both conditions are needed: SearchPrinter resets m_cancel at its start, while the drain's stop
  // is not undone by that. Without either, the plug-in's value is left alone.
  if (list && cancel && (list->m_cancel || list->m_drain.Stopped())) *cancel = 1;
}

bool CMngSearchPrinterList::GetPortOption(const tagPDPrinterInfo* record, std::string& option) const {
  if (!record) return false;
  DiscoveryPlugin plugin;
  if (const DiscoveryPlugin::Outcome loaded = plugin.Load(); loaded != DiscoveryPlugin::Loaded) {
    if (loaded == DiscoveryPlugin::NoPath)
      LIST_LOG_E(0, "fail CommonUtil::createFilePathFromModulePath %s", PDISCOVERY_BUNDLE_NAME);
    LIST_LOG_E(0, "LoadLibrary() failed.");
    return false;
  }
  auto parse = plugin.Bind<PFN_PDParseDeviceId>("PDParseDeviceId");
  if (!parse) {
    LIST_LOG_E(0, "LoadLibrary() failed.");
    return false;
  }
  // A record without a device ID gets "0" and is not passed to the parser.
  option = record->deviceId && (parse(record->deviceId) & PD_SUPPORTS_VRMPU) ? kVrmpuPortOption : "0";
  return true;
}

bool CMngSearchPrinterList::AnalyzeVrmp(const tagPDPrinterInfo* record) const {
  if (!record) {
    LIST_LOG_E(0, "Invalid Parameter.");
    return false;
  }
  // Bonjour printers count as supporting it without a look at their device ID.
  if (record->portType == PD_PORT_BONJOUR) return true;
  if (!record->deviceId || !record->deviceId->pairs) return false;
  for (uint64_t i = 0; i < record->deviceId->count; ++i) {
    const tagPDDeviceIdPair& pair = record->deviceId->pairs[i];
    // The key matches in any case, and pairs with a null key or value are passed over. A value
    // "ABC,vrmp" splits into "ABC" and "vrmp" and gives true; "VRMP2" does not match, since whole
    // pieces are compared.
    if (!pair.key || !pair.value || strcasecmp(pair.key, "SOJ") != 0) continue;
    std::vector<std::string> pieces;
    CommonUtil::split(pair.value, ',', pieces);
    for (const std::string& piece : pieces)
      if (strcasecmp(piece.c_str(), "VRMP") == 0) return true;
  }
  return false;
}
