// The device-access core: construction, plug-in loading, the connection record, the result map and
// the operation template.
#include "PrinterDeviceAccess/PrinterDeviceAccess.h"

#include <strings.h>

#include <cstring>
#include <new>

#include "CommonUtil/CommonUtil.h"
#include "PipsDeviceWrapper.h"
#include "PipsMaintenanceWrapper.h"
#include "PipsMediaWrapper.h"
#include "PipsPrintWrapper.h"
#include "PrinterDeviceAccess/ConnectionController.h"
#include "device_access_log.h"
#include "operation.h"

using velmora::logger::kError;

// Lines that carry the object's LoggingInfo and no component.

CPrinterDeviceAccess::CPrinterDeviceAccess(unsigned retryCount, unsigned retryInterval,
                                           CConnectionController* controller)
    : CPrinterDeviceAccess(nullptr, nullptr, retryCount, retryInterval, controller) {}

// The other constructor ends here with a null cancel check. No plug-in is loaded yet;
// LoadPipsLibrary does that when an operation needs one. The controller may be null, in which case
// operations take no connection turn.
CPrinterDeviceAccess::CPrinterDeviceAccess(CancelChecker cancel, void* cancelArg, unsigned retryCount,
                                           unsigned retryInterval, CConnectionController* controller)
    : m_pfnCancel(cancel),
      m_pCancelArg(cancelArg),
      m_retryCount(retryCount),
      m_retryInterval(retryInterval),
      m_pConController(controller) {}

// Wrappers can still be present here, since an operation with keepsWrappers leaves them loaded.
CPrinterDeviceAccess::~CPrinterDeviceAccess() { FreePipsLibrary(); }

namespace {

// Makes and initialises one wrapper unless it is present; false when that failed.
template <class Wrapper>
bool ensureWrapper(Wrapper*& member) {
  // A wrapper that is present is taken as initialised and not bound again, which also preserves
  // its error store. This relies on LoadPipsLibrary dropping a wrapper whose Initialize failed.
  if (member) return true;
  member = new (std::nothrow) Wrapper;
  // On a failed Initialize the member still points to the new wrapper; the caller has to drop it.
  return member && member->Initialize();
}

// Resetting the pointer allows repeated calls, as deleting null does nothing, and makes
// ensureWrapper build a new wrapper next time.
template <class Wrapper>
void dropWrapper(Wrapper*& member) {
  delete member;
  member = nullptr;
}

}  // namespace

// Loads the plug-ins whose bits are in mask, stopping at the first failure; a bit that is absent
// counts as satisfied. One failure drops every wrapper: if print is already present and media
// fails to load, print and its stored error details go too.
bool CPrinterDeviceAccess::LoadPipsLibrary(unsigned short mask) {
  const bool loaded = (!(mask & LOAD_PIPS_PRINT) || ensureWrapper(m_pPipsPrintWrapper)) &&
                      (!(mask & LOAD_PIPS_DEVICE) || ensureWrapper(m_pPipsDeviceWrapper)) &&
                      (!(mask & LOAD_PIPS_MAINTENANCE) || ensureWrapper(m_pPipsMaintenanceWrapper)) &&
                      (!(mask & LOAD_PIPS_MEDIA) || ensureWrapper(m_pPipsMediaWrapper));
  if (!loaded) FreePipsLibrary();  // never a half-bound wrapper, nor the others
  return loaded;
}

// Ignores which plug-ins an operation asked for and drops all four. The details of the last status
// poll are lost with the print wrapper.
void CPrinterDeviceAccess::FreePipsLibrary() {
  dropWrapper(m_pPipsMediaWrapper);
  dropWrapper(m_pPipsPrintWrapper);
  dropWrapper(m_pPipsMaintenanceWrapper);
  dropWrapper(m_pPipsDeviceWrapper);
}

// Fills the record passed to the plug-ins. On false it may be partly filled, as the name is copied
// before the port type is checked, so the caller must not use it then.
bool CPrinterDeviceAccess::CreatePipsConfig(_tagPipsConfig& config, const char* portName,
                                            const char* portType, const char* portOption, uint32_t locationId,
                                            int32_t nicIndex) const {
  if (!portName || !portType) return false;
  // The search stops at the array size, and reaching it means no room for the terminator: in an
  // array of N bytes the longest accepted name has N-1.
  const size_t nameLength = strnlen(portName, sizeof config.portName);
  if (nameLength == sizeof config.portName) {
    DA_LOG_INFO_E(0, "fail wcscpy_s");
    return false;
  }
  std::memcpy(config.portName, portName, nameLength);
  config.portName[nameLength] = '\0';

  struct PortType {
    const char* name;
    uint32_t code;
  };
  static constexpr PortType kPortTypes[] = {{"ipv4", PIPS_PORT_IPV4},
                                            {"ipv6", PIPS_PORT_IPV6},
                                            {"usb", PIPS_PORT_USB},
                                            {"bonjour", PIPS_PORT_BONJOUR}};
  const PortType* type = nullptr;
  // Case is ignored, so "USB" finds "usb". A type outside the table fails the whole record.
  for (const PortType& candidate : kPortTypes)
    if (strcasecmp(portType, candidate.name) == 0) type = &candidate;
  if (!type) {
    DA_LOG_INFO_E(0, "porttype unknown (%s)", portType);
    return false;
  }
  config.portType = type->code;
  // The option is a number whose bits are added to the port type: a parsed 256 sets bit 8 on top
  // of the type code. Text that does not parse is logged, and the plain type is used.
  if (portOption && *portOption) {
    uint32_t options = 0;
    if (CommonUtil::string10_to_uint32(portOption, &options))
      config.portType |= options;
    else
      VELMORA_LOG_WITH(m_pLoggingInfo, kError, 0, "CommonUtil::string10_to_uint32() failed.");
  }
  config.pfnCancelCheck = m_pfnCancel;
  config.pCancelCheckArg = m_pCancelArg;
  config.locationId = locationId;
  // The field is unsigned, so an index of -1 is stored as 4294967295.
  config.nicIndex = static_cast<uint32_t>(nicIndex);
  config.retryCount = m_retryCount;
  config.retryInterval = m_retryInterval;
  config.retryCount2 = m_retryCount;
  config.retryInterval2 = m_retryInterval;
  return true;
}

// Folds the plug-in codes into the few results callers see. Different codes share a result, so the
// original cannot be recovered from it; a caller that needs the distinction must test the code
// first, as GetPrinterStatusNoRelease does.
int CPrinterDeviceAccess::errorCodeConvertPips2Prdevac(unsigned code) const {
  switch (code) {
    case PIPS_SUCCESS: return PRDEVAC_SUCCESS;
    case PIPS_ERR_NO_MEMORY: return PRDEVAC_NO_MEMORY;
    case PIPS_ERR_GENERAL:
    case 13:
    case 14:
    case 26: return PRDEVAC_FAILURE;
    case PIPS_ERR_BUSY:
    case PIPS_ERR_INVALID_RESPONSE:
    case PIPS_ERR_BUFFER_TOO_SMALL:
    case PIPS_ERR_NOT_FOUND:
    case PIPS_ERR_EMPTY_VALUE:
    case PIPS_ERR_NG_NO_DETAIL:
    case PIPS_ERR_NG_PARAMETER:
    case PIPS_ERR_NG_AUTHENTICATION:
    case PIPS_ERR_NG_AUTHENTICATION_REQUIRED:
    case PIPS_ERR_NG_OUT_OF_RANGE:
    case PIPS_ERR_NG_DEVICE_USE_OTHER_JOB:
    case PIPS_ERR_NG_WAKEUP:
    case PIPS_ERR_NG_NOT_SUPPORTED: return PRDEVAC_PRINTER_ERROR;
    // This group also steers the connection turn: Finish tells EndConnection whether the result
    // was PRDEVAC_COMMUNICATION, so moving a code in or out changes what the controller learns.
    case PIPS_ERR_TRANSPORT_3:
    case PIPS_ERR_TIMEOUT:
    case PIPS_ERR_TIMEOUT_2:  // the printer took the request and never answered
    case PIPS_ERR_TRANSPORT_5:
    case PIPS_ERR_TRANSPORT_9:
    // A Bonjour name that does not resolve: the printer cannot be reached.
    case PIPS_ERR_BONJOUR_NOT_FOUND:
    case PIPS_ERR_BONJOUR_TRY_AGAIN:
    case PIPS_ERR_BONJOUR_OTHER: return PRDEVAC_COMMUNICATION;
    case PIPS_ERR_PARAMETER: return PRDEVAC_BAD_ARGUMENT;
    case PIPS_ERR_NG_SUSPENDED: return PRDEVAC_SUSPENDED;
    case PIPS_ERR_TRANSPORT_10: return PRDEVAC_CODE_27;
    case PIPS_ERR_TRANSPORT_11: return PRDEVAC_CODE_30;
    default: break;
  }
  // Both ends belong to the range: 3008 is a printer error, while 3009 is logged as illegal and
  // becomes PRDEVAC_FAILURE.
  if (code >= 3001 && code <= 3008) return PRDEVAC_PRINTER_ERROR;
  DA_LOG_E(code, "illegal errCode received.");
  return PRDEVAC_FAILURE;
}

int CPrinterDeviceAccess::errorCodeConvertSearchErr2Prdevac(unsigned) const { return PRDEVAC_FAILURE; }

// Leaves the record alone and reports success; CPrinterDeviceAccessTrack has the version that
// calls a tracker.
bool CPrinterDeviceAccess::IpTracker_Track(_tagPipsConfig*, bool) const { return true; }

bool CPrinterDeviceAccess::AdaptCommunEnv(const char*, _tagPipsConfig*, unsigned) const { return true; }

// Reports success without writing to the string, so the caller's value stays.
int CPrinterDeviceAccess::GetTrackingName(const char*, unsigned, std::string*) { return PRDEVAC_SUCCESS; }

// ---- The operation template ------------------------------------------------------------------------

void CPrinterDeviceAccess::Operation::Log(const char* line, uint32_t code) const {
  if (!line) return;
  // The line serves as the format and these two follow as its arguments, port name first; a text
  // without %s ignores them.
  const char* name = m_address.portName ? m_address.portName : "";
  const char* type = m_address.portType ? m_address.portType : "";
  if (m_spec.bareLines)
    DA_LOG_BARE(kError, code, line, name, type);
  else
    DA_LOG_E(code, line, name, type);
}

// Prepares in a fixed order: wrappers, config record, connection turn. The first step that fails
// decides the result, and the flags set on the way tell Finish what to undo.
int CPrinterDeviceAccess::Operation::Begin() {
  if (!m_access.LoadPipsLibrary(m_spec.mask)) {
    Log(m_spec.loadFailed, 0);
    return PRDEVAC_LOAD_FAILED;
  }
  const bool present = (!(m_spec.mask & LOAD_PIPS_PRINT) || m_access.m_pPipsPrintWrapper) &&
                       (!(m_spec.mask & LOAD_PIPS_DEVICE) || m_access.m_pPipsDeviceWrapper) &&
                       (!(m_spec.mask & LOAD_PIPS_MAINTENANCE) || m_access.m_pPipsMaintenanceWrapper) &&
                       (!(m_spec.mask & LOAD_PIPS_MEDIA) || m_access.m_pPipsMediaWrapper);
  if (!present) {
    Log(m_spec.noWrapper, 0);
    return PRDEVAC_NO_WRAPPER;
  }
  // Leaves m_configFilled false, so for such an operation Finish frees the wrappers even with
  // keepsWrappers.
  if (!m_spec.fillsConfig) return PRDEVAC_SUCCESS;
  if (!m_access.CreatePipsConfig(m_config, m_address.portName, m_address.portType, m_address.portOption,
                                 m_address.locationId, m_address.nicIndex)) {
    Log(m_spec.configFailed, 0);
    return PRDEVAC_FAILURE;
  }
  m_configFilled = true;
  if (!m_spec.takesTurn || !m_access.m_pConController) return PRDEVAC_SUCCESS;
  m_turnTaken = true;  // ended on every path from here, whatever StartConnection answers
  const int started =
      m_access.m_pConController->StartConnection(m_address.portName, static_cast<int>(m_address.locationId));
  if (started == 0) return PRDEVAC_SUCCESS;
  // Answer 4 counts as a communication failure, and Finish passes that on to EndConnection.
  // Another nonzero answer, say 2, is logged under its own number and becomes PRDEVAC_FAILURE.
  if (started == 4) {
    Log(m_spec.startStopped, m_spec.startStoppedCode);
    return PRDEVAC_COMMUNICATION;
  }
  Log(m_spec.startFailed, static_cast<uint32_t>(started));
  return PRDEVAC_FAILURE;
}

int CPrinterDeviceAccess::Operation::Finish(int result) {
  // A second call must not end the turn again; it hands back its own argument.
  if (m_finished) return result;
  m_finished = true;
  // Wrappers survive only if the spec asks for it and the record was filled. The turn is ended
  // afterwards, so unloading still happens within it. m_turnTaken implies a controller, hence no
  // null check below.
  if (!m_spec.keepsWrappers || !m_configFilled) m_access.FreePipsLibrary();
  if (m_turnTaken)
    m_access.m_pConController->EndConnection(m_address.portName, result == PRDEVAC_COMMUNICATION,
                                             static_cast<int>(m_address.locationId));
  return result;
}
