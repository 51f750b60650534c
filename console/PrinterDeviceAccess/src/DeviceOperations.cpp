// Device-access operations over the device-query plug-in: MAC addresses, device id, model,
// location, firmware, services, calibration adjustment, EID and EPD.
#include <strings.h>

#include <cstring>
#include <new>
#include <tuple>
#include <vector>

#include "PipsDeviceWrapper.h"
#include "PipsPrintWrapper.h"
#include "PrinterDeviceAccess/PrinterDeviceAccess.h"
#include "admbase/string_convert.h"
#include "device_access_log.h"
#include "device_access_util.h"
#include "operation.h"

using velmora::logger::kDebug;
using velmora::printerdeviceaccess::ScopeExit;
using velmora::printerdeviceaccess::textOf;

namespace {

// The two flags can be or-ed into one request, and each answer is then looked up in the result map
// under its own flag.
constexpr uint64_t kEidTypeFlag = 0x40;  // "vzq:eid_attribute" of PPGetStatuses
constexpr uint64_t kEpdTypeFlag = 0x80;  // "vzq:epd_attribute"
constexpr size_t kMaxUrlBytes = 2048;

// Ignores case but compares the whole word: "URL" matches "url", "urls" does not.
bool is(const std::string& text, const char* word) { return strcasecmp(text.c_str(), word) == 0; }

// Only a web address of bounded length is given out for opening.
bool isOpenableUrl(const std::string& url) {
  // A URL of exactly 2048 bytes still passes.
  return url.size() <= kMaxUrlBytes && admbase::isWebAddress(url);
}

// An absent answer gives an empty text silently, a refused address gives one with a log line.
// Neither fails the operation, so the caller may receive a type of "url" with an empty value.
std::string openableUrl(const std::map<uint64_t, std::string>& texts, uint64_t flag, const char* which) {
  const auto found = texts.find(flag);
  if (found == texts.end()) return {};
  if (isOpenableUrl(found->second)) return found->second;
  DA_LOG_E(0, "the %s address is not an http or https URL; it is not given out.", which);
  return {};
}

// The received bytes up to the first NUL.
std::string textOfBytes(const std::vector<unsigned char>& bytes) {
  // The bytes need not contain a terminator, so the search is bounded by their number: 'a', 'b',
  // 0, 'c' gives "ab", and no bytes give an empty text.
  const char* data = reinterpret_cast<const char*>(bytes.data());
  return std::string(data, strnlen(data, bytes.size()));
}

// A record the query left at its zeros is not handed back to the plug-in.
void releaseServices(const CPipsDeviceWrapper& device, SUPPORT_SERVICE* record) {
  if (record->ppService || record->num) device.Exports().PDReleaseSupportService(record);
}

}  // namespace

// Fills pairs with interface name and MAC address, one pair for each entry of the plug-in's list.
// The list belongs to the plug-in, so its texts are copied before it is released.
int CPrinterDeviceAccess::GetMacAddress(const char* portName, const char* portType, const char* portOption,
                                        uint32_t locationId, int32_t nicIndex, TextPairList* pairs) {
  if (!pairs) return PRDEVAC_BAD_ARGUMENT;
  return Operation(*this, {.mask = LOAD_PIPS_DEVICE}, DA_ADDRESS).Run([&](_tagPipsConfig& config) {
    const velmora::DeviceQueryBinding& device = m_pPipsDeviceWrapper->Exports();
    tagPDMacAddressInfo* list = nullptr;
    unsigned count = 0;
    const unsigned code = device.PDGetMacAddress(&config, &list, &count);
    // Set up before the code is looked at, so that a list delivered together with an error is
    // released as well.
    const ScopeExit release([&] {
      if (list) device.PDReleaseMacAddress(list, count);
    });
    // From here on a failure leaves the caller with an empty list rather than an earlier call's
    // pairs.
    pairs->clear();
    if (code != 0) return errorCodeConvertPips2Prdevac(code);
    // Success without a list counts as a failure, whereas a list with a count of 0 is a success
    // with no pairs.
    if (!list) return PRDEVAC_FAILURE;
    for (unsigned i = 0; i < count; ++i)
      pairs->emplace_back(textOf(list[i].pInterface), textOf(list[i].pMacAddress));
    return PRDEVAC_SUCCESS;
  });
}

int CPrinterDeviceAccess::GetDeviceID(const char* portName, const char* portType, const char* portOption,
                                      uint32_t locationId, int32_t nicIndex, char* buffer, uint32_t size) {
  // A size of 0 has to be refused here, because size - 1 below would wrap round and the terminator
  // would land far outside the buffer.
  if (!buffer || size == 0) {
    DA_LOG_E(0, "invalid parameter.");
    return PRDEVAC_BAD_ARGUMENT;
  }
  const OperationSpec spec{.mask = LOAD_PIPS_DEVICE, .loadFailed = "pipsDevice load failed."};
  return Operation(*this, spec, DA_ADDRESS).Run([&](_tagPipsConfig& config) {
    const unsigned code = m_pPipsDeviceWrapper->Exports().PDGetDeviceId(&config, buffer, size, 0);
    if (code != 0) {
      DA_LOG_E(code, "PDGetDeviceId() failed.");
      return errorCodeConvertPips2Prdevac(code);
    }
    // With a size of 256 this is index 255, so at most 255 characters of the id reach the caller.
    buffer[size - 1] = '\0';  // the caller reads a terminated text whatever the plug-in wrote
    return PRDEVAC_SUCCESS;
  });
}

// Shared by the model, location and firmware queries. It asks with a first buffer and, if the
// plug-in finds that too small, once more with the length it asked for. If firmware needs 400
// bytes, the first try offers 256, the plug-in sets length to 400, and the second try offers 400
// in a buffer of 401. The caller's text is changed only on success.
int CPrinterDeviceAccess::GetDeviceText(const Address& address, DeviceText kind, std::string* text) {
  if (!text) return PRDEVAC_BAD_ARGUMENT;
  // The first buffer's size, and the result when the second buffer cannot be had.
  const unsigned firstSize = kind == DeviceText::Location ? 33 : 256;
  const int noMemory = kind == DeviceText::Model ? PRDEVAC_FAILURE : PRDEVAC_NO_MEMORY;
  return Operation(*this, {.mask = LOAD_PIPS_DEVICE}, address).Run([&](_tagPipsConfig& config) {
    const velmora::DeviceQueryBinding& device = m_pPipsDeviceWrapper->Exports();
    // length goes in as the room offered and may come back changed. Firmware leaves the switch and
    // is served by the last return.
    auto query = [&](char* buffer, unsigned* length) {
      switch (kind) {
        case DeviceText::Model:
          return device.PDGetCapabilityInfo(&config, PD_CAPABILITY_MODEL_NAME, buffer, length);
        case DeviceText::Location: return device.PDGetDeviceLocation(&config, buffer, length);
        case DeviceText::Firmware: break;
      }
      return device.PDGetFirmVersion(&config, buffer, length);
    };
    // Every buffer keeps a byte past the length handed over, so the text always ends in it.
    std::vector<char> buffer(size_t(firstSize) + 1, '\0');
    // Kept apart from length, which the plug-in may overwrite. The final search for the NUL must
    // be bounded by the room really offered, or a larger length coming back would lead it past the
    // buffer.
    unsigned capacity = firstSize;
    unsigned length = capacity;
    unsigned code = query(buffer.data(), &length);
    if (code == PIPS_ERR_BUFFER_TOO_SMALL) {
      // The length comes from outside and decides an allocation, so it is bounded first; 0 is
      // refused too, as a second try with no room could not succeed.
      if (length == 0 || length > PD_MAX_TEXT_BYTES) {
        DA_LOG_E(length, "the length the plug-in asked for is refused.");
        return errorCodeConvertPips2Prdevac(PIPS_ERR_INVALID_RESPONSE);
      }
      try {
        // Also zeroes the whole buffer, so nothing from the first try can show up in the text.
        buffer.assign(size_t(length) + 1, '\0');
      } catch (const std::bad_alloc&) {
        return noMemory;
      }
      capacity = length;
      // There is no third try: if this buffer is too small as well, the code is converted like
      // every other error.
      code = query(buffer.data(), &length);
    }
    if (code != 0) return errorCodeConvertPips2Prdevac(code);
    *text = std::string(buffer.data(), strnlen(buffer.data(), capacity));
    return PRDEVAC_SUCCESS;
  });
}

int CPrinterDeviceAccess::GetModelName(const char* portName, const char* portType, const char* portOption,
                                       uint32_t locationId, int32_t nicIndex, std::string* model) {
  return GetDeviceText(DA_ADDRESS, DeviceText::Model, model);
}

int CPrinterDeviceAccess::GetDeviceLocation(const char* portName, const char* portType,
                                            const char* portOption, uint32_t locationId, int32_t nicIndex,
                                            std::string* location) {
  return GetDeviceText(DA_ADDRESS, DeviceText::Location, location);
}

int CPrinterDeviceAccess::GetFirmVersion(const char* portName, const char* portType, const char* portOption,
                                         uint32_t locationId, int32_t nicIndex, std::string* version) {
  return GetDeviceText(DA_ADDRESS, DeviceText::Firmware, version);
}

// Gives the service names as one text, separated by commas in the plug-in's order: "maintenance"
// and "media" become "maintenance,media". The output is emptied before the query, so a failed
// query leaves it empty; success without names gives an empty text too.
int CPrinterDeviceAccess::GetSupportQoltServiceList(const char* portName, const char* portType,
                                                    const char* portOption, uint32_t locationId,
                                                    int32_t nicIndex, std::string* services) {
  if (!services) return PRDEVAC_BAD_ARGUMENT;
  return Operation(*this, {.mask = LOAD_PIPS_DEVICE}, DA_ADDRESS).Run([&](_tagPipsConfig& config) {
    const CPipsDeviceWrapper& device = *m_pPipsDeviceWrapper;
    services->clear();
    SUPPORT_SERVICE record{};
    const unsigned code = device.Exports().PDQuerySupportService(&config, &record);
    // Runs after the names were copied into joined, and also when the query failed with the record
    // partly filled.
    const ScopeExit release([&] { releaseServices(device, &record); });
    if (code != 0) return errorCodeConvertPips2Prdevac(code);
    std::string joined;
    for (uint32_t i = 0; record.ppService && i < record.num; ++i) {
      if (i) joined += ',';
      joined += textOf(record.ppService[i]);
    }
    *services = std::move(joined);
    return PRDEVAC_SUCCESS;
  });
}

// The plug-in writes straight into the caller's value; nothing here resets it on a failure, so it
// is to be read only after success.
int CPrinterDeviceAccess::GetAdjustCalibration(const char* portName, const char* portType,
                                               const char* portOption, uint32_t locationId, int32_t nicIndex,
                                               uint32_t* value) {
  if (!value) return PRDEVAC_BAD_ARGUMENT;
  return Operation(*this, {.mask = LOAD_PIPS_DEVICE}, DA_ADDRESS).Run([&](_tagPipsConfig& config) {
    return errorCodeConvertPips2Prdevac(
        m_pPipsDeviceWrapper->Exports().PDGetAdjustCalibration(&config, value));
  });
}

// Works on a connection record the caller has already filled and does not go through Operation, so
// the device wrapper must be loaded beforehand; otherwise the answer is PRDEVAC_NO_WRAPPER. The
// service counts as supported only if both "maintenance" and "media" are listed, in whatever order
// but in exactly this spelling. The output stays untouched on failure.
int CPrinterDeviceAccess::IsSupportedCalibrationService(const _tagPipsConfig* config, bool* supported) {
  if (!supported) return PRDEVAC_BAD_ARGUMENT;
  if (!m_pPipsDeviceWrapper) return PRDEVAC_NO_WRAPPER;
  const CPipsDeviceWrapper& device = *m_pPipsDeviceWrapper;
  SUPPORT_SERVICE record{};
  const unsigned code = device.Exports().PDQuerySupportService(config, &record);
  const ScopeExit release([&] { releaseServices(device, &record); });
  if (code != 0) return errorCodeConvertPips2Prdevac(code);
  bool maintenance = false;
  bool media = false;
  for (uint32_t i = 0; record.ppService && i < record.num; ++i) {
    const std::string name = textOf(record.ppService[i]);
    maintenance = maintenance || name == "maintenance";
    media = media || name == "media";
  }
  *supported = maintenance && media;
  return PRDEVAC_SUCCESS;
}

// Works in up to three steps: the print plug-in tells the types of EID and EPD, one status request
// fetches the values of type "url", and one receive per item fetches those of type "text". With
// EID "url" and EPD "text" that makes one status request and one receive. A type that is neither
// is returned with an empty value.
int CPrinterDeviceAccess::GetEidInfo(const char* portName, const char* portType, const char* portOption,
                                     uint32_t locationId, int32_t nicIndex, std::string* eidType,
                                     std::string* eidValue, std::string* epdType, std::string* epdValue) {
  if (!eidType || !eidValue || !epdType || !epdValue) {
    DA_LOG_E(0, "invalid parameter. %p, %p", static_cast<void*>(eidType), static_cast<void*>(eidValue));
    return PRDEVAC_BAD_ARGUMENT;
  }
  const OperationSpec spec{.mask = LOAD_PIPS_PRINT | LOAD_PIPS_DEVICE,
                           .loadFailed = "failed to load the pips library.",
                           .noWrapper = "the instance of the pips library is invalid."};
  return Operation(*this, spec, DA_ADDRESS).Run([&](_tagPipsConfig& config) {
    CPipsPrintWrapper& print = *m_pPipsPrintWrapper;
    CPipsDeviceWrapper& device = *m_pPipsDeviceWrapper;
    std::string eidKind, eid, epdKind, epd;  // copied to the outputs only on success

    // Repeated before each request below, as the printer may move between them. The record is
    // rewritten in place, so a changed port name also holds for the requests that follow.
    IpTracker_Track(&config, false);
    std::map<uint64_t, std::string> kinds;
    unsigned code = print.GetStatuses(&config, kEidTypeFlag | kEpdTypeFlag, &kinds);
    // Not an error: the EID is then taken to be a URL and the EPD type stays empty, so only the
    // EID address is asked for.
    if (code == PIPS_ERR_NOT_FOUND) {
      eidKind = "url";  // neither item answered
    } else if (code != 0) {
      return errorCodeConvertPips2Prdevac(code);
    } else {
      const auto eidAt = kinds.find(kEidTypeFlag);
      // The EID type is required once the printer has answered, while a missing EPD type only
      // leaves that pair empty.
      if (eidAt == kinds.end()) {
        DA_LOG_E(0, "failed to get the type of eid.");
        return PRDEVAC_PRINTER_ERROR;
      }
      eidKind = eidAt->second;
      if (const auto epdAt = kinds.find(kEpdTypeFlag); epdAt != kinds.end())
        epdKind = epdAt->second;
      else
        DA_LOG(kDebug, 0, "failed to get the type of epd.");
    }

    const bool eidIsUrl = is(eidKind, "url");
    const bool epdIsUrl = is(epdKind, "url");
    if (eidIsUrl || epdIsUrl) {
      IpTracker_Track(&config, false);
      std::map<uint64_t, std::string> urls;
      // Both addresses travel in one request, with just the flags whose type is "url".
      const uint64_t wanted =
          (eidIsUrl ? uint64_t(PD_STATUS_EID_URL) : 0) | (epdIsUrl ? uint64_t(PD_STATUS_EPD_URL) : 0);
      code = device.GetStatusInfo(&config, wanted, &urls);
      if (code != 0) return errorCodeConvertPips2Prdevac(code);
      eid = openableUrl(urls, PD_STATUS_EID_URL, "EID");
      epd = openableUrl(urls, PD_STATUS_EPD_URL, "EPD");
    }
    // EID comes before EPD. An error on either ends the operation, so an EID already received is
    // dropped when the EPD fails.
    for (auto [isText, name, value] : {std::tuple{is(eidKind, "text"), PD_DATA_EID_TEXT, &eid},
                                       std::tuple{is(epdKind, "text"), PD_DATA_EPD_TEXT, &epd}}) {
      if (!isText) continue;
      IpTracker_Track(&config, false);
      std::vector<unsigned char> bytes;
      code = device.ReceiveData(&config, name, &bytes, PD_RECEIVE_WHOLE);
      if (code != 0) return errorCodeConvertPips2Prdevac(code);
      *value = textOfBytes(bytes);
    }
    *eidType = eidKind;
    *eidValue = eid;
    *epdType = epdKind;
    *epdValue = epd;
    return PRDEVAC_SUCCESS;
  });
}
