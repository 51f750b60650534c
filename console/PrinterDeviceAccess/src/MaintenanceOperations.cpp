// Device-access operations over the maintenance plug-in: calibration test prints started (at once
// or followed to their end), cancelled and queried, the sync type and the calibration capability.
#include <cstring>

#include "PipsDeviceWrapper.h"
#include "PipsMaintenanceWrapper.h"
#include "PrinterDeviceAccess/PrinterDeviceAccess.h"
#include "device_access_log.h"
#include "device_access_util.h"
#include "operation.h"

using velmora::printerdeviceaccess::ScopeExit;
using velmora::printerdeviceaccess::textOf;

namespace {

// Goes into papertype of every calibration request, while the medium the caller chose travels
// separately in customPapertype.
constexpr char kCalibrationPaperType[] = "custom-media-type-velmora-custom";

// Copies a text into a fixed field of 256 characters, terminator included. A text of 255
// characters still fits; at 256 or more strnlen stops at the field size and the copy is refused
// with the field untouched, so a name is never silently cut. The text must not be null.
bool copyField(const char* text, char (&field)[256]) {
  const size_t length = strnlen(text, sizeof field);
  if (length == sizeof field) return false;
  std::memcpy(field, text, length);
  field[length] = '\0';
  return true;
}

// The calibration test print of one medium from one input bin; false when a text does not fit.
bool calibrationRequest(const char* mediaId, const char* inputbinId, tag_JOB_TESTPRINT_PRAM_t* request) {
  *request = tag_JOB_TESTPRINT_PRAM_t{};
  // The request was zeroed just before, so fields not set here reach the plug-in as zero and not
  // as leftover stack contents.
  request->typeNo = PM_TESTPRINT_CALIBRATION;
  request->tempBuffer = PM_TEMP_BUFFER_OFF;
  // Copying stops at the first text that does not fit, which leaves the request half filled; on
  // false the caller must not send it.
  return copyField(kCalibrationPaperType, request->papertype) &&
         copyField(mediaId, request->customPapertype) && copyField(inputbinId, request->inputbin);
}

}  // namespace

namespace velmora::printerdeviceaccess {

// Judges the printer's result first and looks at the plug-in's job state only for PM_PRINTER_OK.
// So PM_PRINTER_NO_ANSWER together with PM_JOB_SUCCESS gives PM_JOB_UNKNOWN and
// PRDEVAC_PRINTER_ERROR: a state is not believed when the printer did not confirm it.
CalibrationState calibrationStateOf(unsigned printerResult, unsigned pluginState) {
  switch (printerResult) {
    case PM_PRINTER_OK:
      switch (pluginState) {
        case PM_JOB_SUCCESS:
        case PM_JOB_ERROR:
        case PM_JOB_CANCELLED:
        case PM_JOB_WARNING:
        case PM_JOB_PROCESSING:
        case PM_JOB_CANCELING:
        case PM_JOB_STOPPED:
        case PM_JOB_BUSYING:
        case PM_JOB_UNKNOWN:
        // Listed states pass through unchanged, even PM_JOB_ERROR, with PRDEVAC_SUCCESS, because
        // the result tells whether the query worked and not how the job went.
        case PM_JOB_ILLEGAL_WORD: return {pluginState, PRDEVAC_SUCCESS};
        // An unlisted state is also turned into PM_JOB_UNKNOWN, but with PRDEVAC_FAILURE, which
        // sets it apart from a PM_JOB_UNKNOWN the plug-in really reported.
        default: return {PM_JOB_UNKNOWN, PRDEVAC_FAILURE};
      }
    case PM_PRINTER_GENERAL:
    case PM_PRINTER_DEVICE_USE_OTHER_JOB:
    case PM_PRINTER_PARAMETER_ERROR:
    case PM_PRINTER_ILLEGAL_JOBID:
    case PM_PRINTER_NO_ANSWER: return {PM_JOB_UNKNOWN, PRDEVAC_PRINTER_ERROR};
    default: return {PM_JOB_UNKNOWN, PRDEVAC_FAILURE};
  }
}

}  // namespace velmora::printerdeviceaccess

int CPrinterDeviceAccess::ExcecCalibration(const char* portName, const char* portType, const char* portOption,
                                           uint32_t locationId, int32_t nicIndex, const char* mediaId,
                                           const char* inputbinId, std::string* jobId,
                                           uint32_t* printerResult, const char* /*text*/,
                                           unsigned /*value*/) {
  // The null progress pointer makes StartCalibration choose the plain plug-in call instead of the
  // one with progress.
  return StartCalibration(DA_ADDRESS, mediaId, inputbinId, jobId, printerResult, nullptr);
}

int CPrinterDeviceAccess::ExcecCalibrationS(const char* portName, const char* portType,
                                            const char* portOption, uint32_t locationId, int32_t nicIndex,
                                            const char* mediaId, const char* inputbinId, std::string* jobId,
                                            uint32_t* printerResult, PFN_PIPS_PROGRESS progress,
                                            void* progressArg, uint32_t pauseMs, const char* /*text*/,
                                            unsigned /*value*/) {
  // This record lives on the stack of this call, so the pointer handed on is valid only until
  // StartCalibration returns.
  tagPIPS_PROGRESS_CALLBACK_INFO callback{progress, progressArg, pauseMs};
  return StartCalibration(DA_ADDRESS, mediaId, inputbinId, jobId, printerResult, &callback);
}

// Common path of both start methods; only the progress pointer decides which plug-in call is made.
int CPrinterDeviceAccess::StartCalibration(const Address& address, const char* mediaId,
                                           const char* inputbinId, std::string* jobId,
                                           uint32_t* printerResult,
                                           tagPIPS_PROGRESS_CALLBACK_INFO* progress) {
  if (!jobId || !printerResult || !mediaId || !inputbinId) return PRDEVAC_BAD_ARGUMENT;
  return Operation(*this, {.mask = LOAD_PIPS_MAINTENANCE}, address).Run([&](_tagPipsConfig& config) {
    CPipsMaintenanceWrapper& maintenance = *m_pPipsMaintenanceWrapper;
    tag_JOB_TESTPRINT_PRAM_t request;
    // An id too long for its field ends the operation here, before the plug-in is asked to print
    // anything.
    if (!calibrationRequest(mediaId, inputbinId, &request)) return PRDEVAC_FAILURE;
    char* id = nullptr;
    // The guard holds id by reference, so it sees the value the plug-in stores later and frees it
    // on each way out of the lambda.
    const ScopeExit release([&] {
      if (id) maintenance.pmReleaseJobID(id);  // also after a failure
    });
    // The plug-in writes straight to the caller's printerResult, so the raw value arrives there
    // without passing through calibrationStateOf.
    const unsigned code =
        progress ? maintenance.pmExecJobTestPrintS(&config, &request, &id, printerResult, progress)
                 : maintenance.pmExecJobTestPrint(&config, &request, &id, printerResult);
    // The id is copied even when the code reports an error, and before the guard frees it. Without
    // an id the caller's string keeps its old value.
    if (id) *jobId = textOf(id);
    return errorCodeConvertPips2Prdevac(code);
  });
}

int CPrinterDeviceAccess::CancelCalibration(const char* portName, const char* portType,
                                            const char* portOption, uint32_t locationId, int32_t nicIndex,
                                            const char* jobId, uint32_t* printerResult) {
  if (!printerResult) return PRDEVAC_BAD_ARGUMENT;
  return Operation(*this, {.mask = LOAD_PIPS_MAINTENANCE}, DA_ADDRESS).Run([&](_tagPipsConfig& config) {
    // Two answers come back: the converted plug-in code as the return value and the printer's own
    // result, unconverted, in printerResult.
    return errorCodeConvertPips2Prdevac(
        m_pPipsMaintenanceWrapper->pmCancelJob(&config, jobId, printerResult));
  });
}

int CPrinterDeviceAccess::GetCalibrationExecStatus(const char* portName, const char* portType,
                                                   const char* portOption, uint32_t locationId,
                                                   int32_t nicIndex, const char* jobId, uint32_t* state) {
  if (!state) return PRDEVAC_BAD_ARGUMENT;
  return Operation(*this, {.mask = LOAD_PIPS_MAINTENANCE}, DA_ADDRESS).Run([&](_tagPipsConfig& config) {
    // The raw answers go to locals, so the caller's state stays untouched when the plug-in call
    // itself fails.
    unsigned pluginState = 0;
    unsigned printerResult = 0;
    const unsigned code =
        m_pPipsMaintenanceWrapper->pmGetJobExecStatus(&config, jobId, &pluginState, &printerResult);
    if (code != 0) return errorCodeConvertPips2Prdevac(code);
    // From here on the state is written even if the decided result is an error; it is then
    // PM_JOB_UNKNOWN.
    const velmora::printerdeviceaccess::CalibrationState decided =
        velmora::printerdeviceaccess::calibrationStateOf(printerResult, pluginState);
    *state = decided.state;
    return decided.result;
  });
}

int CPrinterDeviceAccess::GetCalibSyncType(const char* portName, const char* portType, const char* portOption,
                                           uint32_t locationId, int32_t nicIndex, uint32_t* syncType) {
  if (!syncType) return PRDEVAC_BAD_ARGUMENT;
  // This is the one operation in these maintenance calls that sets takesTurn to false; the others
  // leave it at its default.
  const OperationSpec spec{.mask = LOAD_PIPS_MAINTENANCE, .takesTurn = false};
  return Operation(*this, spec, DA_ADDRESS).Run([&](_tagPipsConfig& config) {
    return errorCodeConvertPips2Prdevac(m_pPipsMaintenanceWrapper->pmGetTestPrintSyncType(&config, syncType));
  });
}

int CPrinterDeviceAccess::IsSupportedCalibrationExec(const char* portName, const char* portType,
                                                     const char* portOption, uint32_t locationId,
                                                     int32_t nicIndex, bool* supported) {
  if (!supported) return PRDEVAC_BAD_ARGUMENT;
  // Both plug-ins are named in the mask although the capability record below comes from the
  // maintenance one alone.
  const OperationSpec spec{.mask = LOAD_PIPS_DEVICE | LOAD_PIPS_MAINTENANCE};
  return Operation(*this, spec, DA_ADDRESS).Run([&](_tagPipsConfig& config) {
    *supported = false;
    bool bothServices = false;
    const int result = IsSupportedCalibrationService(&config, &bothServices);
    // A printer lacking the services is an answer and not an error: the caller gets
    // PRDEVAC_SUCCESS with supported false.
    if (result != PRDEVAC_SUCCESS || !bothServices) return result;
    CPipsMaintenanceWrapper& maintenance = *m_pPipsMaintenanceWrapper;
    tagPMCapabilityInfo* info = nullptr;
    // Goes in as the kind of capability wanted and is compared again after the call, so it must be
    // a variable and be set before it.
    unsigned flags = PM_GET_CAPABILITY_TESTPRINT;
    maintenance.pmGetCapabilityInfo(&config, &info, &flags);  // judged by the record it gives
    const ScopeExit release([&] {
      if (info) maintenance.pmReleaseCapabilityInfo(info);
    });
    if (!info) return PRDEVAC_FAILURE;
    // A record whose flags no longer equal the requested kind is not evaluated; the guard still
    // releases it.
    if (flags != PM_GET_CAPABILITY_TESTPRINT) return PRDEVAC_PRINTER_ERROR;
    // A missing table counts as an empty one and leaves supported false. The loop only ever sets
    // true, so the order of entries and repeated types make no difference.
    for (uint64_t i = 0; info->pTestprint && i < info->testprintNum; ++i)
      if (info->pTestprint[i].typeNo == PM_TESTPRINT_CALIBRATION) *supported = true;
    return PRDEVAC_SUCCESS;
  });
}
