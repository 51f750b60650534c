/*
 * Searches for printers over SNMP through the plug-in and reports those that list the QOLT command
 * set. DoSearchAndNotify creates a plug-in instance, sets the timeout and community name and
 * starts the search; the plug-in hands devices to cbNotify, which filters them, calls the caller's
 * callback and counts the reports. searchResult then weighs that count against the plug-in's own
 * numbers. CancelSearch comes from another thread and reaches the instance under m_instanceMutex.
 */
#include "snmp_discovery.h"

#include <cstring>

#include "device_id.h"
#include "logsink/logsink.h"
#include "record_text.h"
#include "report_log.h"

namespace velmora::pdiscovery {

unsigned communityResult(int code) {
  switch (code) {
    case QELNSCH_OK: return PD_FOUND;
    case QELNSCH_E_INVALID_INSTANCE: return 257;
    case QELNSCH_E_INVALID_ARGUMENT: return 258;
    case QELNSCH_E_MEMORY: return 259;
    case QELNSCH_E_COMMUNITY_TOO_LONG: return 260;
    case QELNSCH_E_COMMUNITY_INVALID: return 261;
    default: return PD_ERROR;
  }
}

// The order of the checks matters: a cancel hides errors, and lost answers outweigh printers
// found. With 3 answered, 1 reported and 2 lost the result is PD_INCOMPLETE; with 3 answered, none
// reported and none lost it is PD_NOT_MANAGEABLE.
unsigned searchResult(const SearchThreadParam& param, int answered, int lost) {
  if (param.cancelled()) return PD_CANCELLED;
  if (answered < 0) {
    COMLOG_E(static_cast<unsigned>(-answered), "the SNMP search could not be made.");
    if (answered == QELNSCH_E_COMMUNITY_SETTING) return PD_COMMUNITY_SETTING;
    const bool community =
        answered == QELNSCH_E_COMMUNITY_TOO_LONG || answered == QELNSCH_E_COMMUNITY_INVALID;
    return community ? communityResult(answered) : PD_ERROR;
  }
  if (lost > 0) {
    COMLOG_E(static_cast<unsigned>(lost), "answers were lost: printers may be missing.");
    return PD_INCOMPLETE;
  }
  if (param.reported > 0) return PD_FOUND;
  if (answered > 0) {
    COMLOG_I(static_cast<unsigned>(answered), "devices answered, none of them a QOLT printer.");
    return PD_NOT_MANAGEABLE;
  }
  return PD_NOT_FOUND;
}

unsigned SetCommunityName(const tagQelidsdInterface* procs, void* instance, uint32_t requestWord,
                          const tagPDSearchInfo* request) {
  if (!instance || !request) {
    COMLOG_E(PD_ERROR, "invalid parameter in SetCommunityName[%p,%p].", instance,
             static_cast<const void*>(request));
    return PD_ERROR;
  }
  // PD_FOUND here means "go on", not that a printer was found. PD_OPTION_NO_COMMUNITY overrides
  // PD_OPTION_COMMUNITY, and a null procs is an error only when there really is a name to set.
  if ((requestWord & 0xFFFF) >= PD_SEARCH_USB || !(requestWord & PD_OPTION_COMMUNITY)) return PD_FOUND;
  if ((requestWord & PD_OPTION_NO_COMMUNITY) || !request->optionText || !request->optionText[0])
    return PD_FOUND;
  if (!procs) {
    COMLOG_E(PD_ERROR, "pMacProcs is null.");
    return PD_ERROR;
  }
  if (!procs->SetCommunityName) {
    COMLOG_E(262, "QELNSCH_SetCommunityName is NULL.");
    return 262;
  }
  return communityResult(procs->SetCommunityName(instance, request->optionText));
}

void CSnmpDiscovery::DoSearchAndNotify(void* context) {
  auto* param = static_cast<SearchThreadParam*>(context);
  if (!param) {
    COMLOG_E(PD_ERROR, "invalid parameter.");
    m_mng.DeleteInstance(nullptr);
    return;
  }
  m_mng.SetSearchProcs(param->searchProcs);
  void* instance = m_mng.CreateInstance();
  {
    std::lock_guard lock(m_instanceMutex);
    m_pTolvSchInstance = instance;
  }
  unsigned result = PD_NOT_FOUND;
  if (!instance) {
    COMLOG_E(PD_ERROR, "m_pTolvSchInstance is NULL.");
    result = PD_ERROR;
  } else {
    m_mng.OptSetting(instance, QELNSCH_SETTING_TIMEOUT_MS, param->timeoutMs);
    const unsigned community = SetCommunityName(m_mng.procs(), instance, param->requestWord, param->request);
    if (community != PD_FOUND) {
      result = community;
    } else {
      int found = 0;
      const uint32_t type = param->request->searchType;
      if (type == PD_SEARCH_SNMP_V4 || type == PD_SEARCH_SNMP_V6) {
        char address[256];
        if (!copyBounded(address, 255, param->request->ipaddr, sizeof param->request->ipaddr))
          COMLOG_E(PD_ERROR, "fail copy char ipaddr (%s)", address);
        // Set before the search starts, because cbNotify reads it for each device.
        param->portType = type == PD_SEARCH_SNMP_V4 ? PD_PORT_IPV4 : PD_PORT_IPV6;
        // An empty address starts no search: found stays 0, as if no device had answered.
        if (address[0] != '\0')
          found = type == PD_SEARCH_SNMP_V4 ? m_mng.Search(instance, address, &cbNotify, param)
                                            : m_mng.SearchByIpv6(instance, address, &cbNotify, param);
      } else {
        // Both threads of a type 0 search take this branch; ipv6 picks the half, and a null
        // address stands in place of a single host.
        param->portType = param->ipv6 ? PD_PORT_IPV6 : PD_PORT_IPV4;
        found = param->ipv6 ? m_mng.SearchByIpv6(instance, nullptr, &cbNotify, param)
                            : m_mng.Search(instance, nullptr, &cbNotify, param);
      }
      result = searchResult(*param, found, m_mng.OptSetting(instance, QELNSCH_QUERY_LOST_ANSWERS, 0));
    }
  }
  COMLOG_I(result, "search completed.");
  // Setting done first makes cancelThreadMain skip this search from here on. A cancel already past
  // that check either runs before the deletion below or finds the pointer null.
  param->finish(result);
  std::lock_guard lock(m_instanceMutex);
  m_mng.DeleteInstance(m_pTolvSchInstance);
  m_pTolvSchInstance = nullptr;
}

void CSnmpDiscovery::CancelSearch() {
  // cancelThreadMain calls this with searchMutex held, so code that holds m_instanceMutex must not
  // wait for searchMutex.
  std::lock_guard lock(m_instanceMutex);
  if (m_pTolvSchInstance) m_mng.CancelSearch(m_pTolvSchInstance);
}

void CSnmpDiscovery::cbNotify(void* context, const tagSearchPrinterInfo* printer) {
  auto* param = static_cast<SearchThreadParam*>(context);
  if (!printer || !param || !param->notify) {
    COMLOG_E(PD_ERROR, "parameter error");
    return;
  }
  // Both halves of a type 0 search share this mutex, so the caller's callback gets one printer at
  // a time.
  std::lock_guard lock(*param->notifyMutex);
  COMLOG_I(0, "notify from seach library");
  tagPDPrinterInfo info{};
  char deviceId[1024];
  // A cut text is only logged: the printer can still be reported with the shortened text, and a
  // device id is parsed as cut at 1023 characters.
  if (!copyBounded(info.serialNo, 64, printer->serialNumberStr, sizeof printer->serialNumberStr))
    COMLOG_E(PD_ERROR, "fail copy char serialNumberStr_ (%s)", info.serialNo);
  if (!copyBounded(info.deviceName, 255, printer->modelName, sizeof printer->modelName))
    COMLOG_E(PD_ERROR, "fail copy char modelName_ (%s)", info.deviceName);
  if (!copyBounded(info.port, 45, printer->ipAddressStr, sizeof printer->ipAddressStr))
    COMLOG_E(PD_ERROR, "fail copy char ipAddressStr_ (%s)", info.port);
  if (!copyBounded(deviceId, 1023, printer->deviceId, sizeof printer->deviceId))
    COMLOG_E(PD_ERROR, "fail copy char deviceId_ (%s)", deviceId);
  const uint32_t portType = param->portType;
  logSearchedPrinter(info, deviceId, portType);

  CDeviceID1284 id;
  tagPDDeviceId* parsed = CDeviceID1284::CreatePDDeviceId(id.ParseDeviceID(deviceId));
  if (!parsed) {
    COMLOG_E(PD_ERROR, "invalid device id");
  } else if (id.FindCommandValue("QOLT")) {
    // Lent to the callback: the record is deleted before cbNotify returns, so a caller that wants
    // to keep it must copy it.
    info.deviceId = parsed;
    info.portType = portType;
    info.ipv4Search = portType == PD_PORT_IPV4 ? 1 : 0;
    info.reserved = -1;
    info.nicIndex = printer->interfaceIndex;
    param->notify(&info, 1, param->user);
    ++param->reported;
  } else {
    COMLOG_I(0, "not qolt printer");
  }
  CDeviceID1284::DeletePDDeviceId(&parsed);
}

}  // namespace velmora::pdiscovery
