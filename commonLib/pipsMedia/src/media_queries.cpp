// Questions to the printer's "media" service answered by one exchange: calibration information,
// single capability values, the media information table and the supported data formats.

#include <cstring>

#include "admbase/admbase.h"
#include "exchange_api.h"
#include "media_filters.h"
#include "media_request.h"

using velmora::pipsmedia::addParams;
using velmora::pipsmedia::MediaExchange;

namespace {

// One capability question without parameters (GetCapability, start step) into filter; 1 when no
// sequence could be made.
unsigned askCapability(const tagPipsConfig* config, CResponseFilter* filter, MediaExchange& exchange) {
  // Callers test exchange.sequence to tell this failure from one of the exchange itself. That is
  // why the exchange is passed in by reference and not created here.
  if (!exchange.make(QOLTOP_GET_CAPABILITY, QOLTSEQ_STEP_START)) return PIPS_ERR_GENERAL;
  return exchange.run(config, filter);
}

// A list export: one request with one parameter, the filter's array handed out with its count
// (read through a 64-bit copy, the low 32 bits written back).
template <class Filter, class Record>
int receiveList(const tagPipsConfig* config, E_QOLTOP_TYPE operation,
                const velmora::pipsmedia::RequestParam& param, const char* startLine, const char* exportName,
                Record** records, uint32_t* count) {
  // Refused arguments return before the start line, so the log shows a start line and an end line
  // only together.
  if (!config || !records || !count) {
    COMLOG_E(PIPS_ERR_PARAMETER, "parameter error");
    return PIPS_ERR_PARAMETER;
  }
  COMLOG_D(0, "%s", startLine);
  int result = 0;
  {
    // The scope ends the exchange and the filter before the end line is logged; the array has been
    // handed to the caller by then and is not freed here.
    MediaExchange exchange;
    Filter filter;
    // The parameter has to be in the request before run starts the exchange; a failure of either
    // step ends without any communication.
    if (!exchange.make(operation, QOLTSEQ_STEP_START) || !addParams(*exchange.request, {param})) {
      result = PIPS_ERR_GENERAL;
    } else if (const unsigned run = exchange.run(config, &filter); run != 0) {
      COMLOG_E(run, "fail sequence start");
      result = static_cast<int>(run);
    } else {
      // The filters take an unsigned long, which is wider than the caller's 32-bit count on 64-bit
      // Unix systems. Starting from *count keeps the caller's value when the filter fails without
      // writing one.
      unsigned long entries = *count;
      result = filter.get(records, &entries);
      *count = static_cast<uint32_t>(entries);
    }
  }
  COMLOG_D(0, "%s end (result = %lu)", exportName, static_cast<unsigned long>(result));
  return result;
}

}  // namespace

// The array handed out must go back through localReleaseCalibrationInfo together with the returned
// count. Unlike the media table, it is asked for as a status and with an empty parameter value.
int localReceiveCalibrationInfo(const tagPipsConfig* config, calibrationInfo** info, uint32_t* count) {
  // The start line carries a closing parenthesis of its own.
  return receiveList<CMediaCalibrationInfoFilter>(config, QOLTOP_GET_STATUS, {"qolt:calibration_info", ""},
                                                  "ReceiveCalibrationInfo sequence start success)",
                                                  "ReceiveCalibrationInfo", info, count);
}

int localReceiveCalibrationLinkGroup(const tagPipsConfig* config, uint32_t* group) {
  if (!config || !group) {
    COMLOG_E(PIPS_ERR_PARAMETER, "parameter error");
    return PIPS_ERR_PARAMETER;
  }
  COMLOG_D(0, "ReceiveCalibrationLinkGroup sequence start success");
  int result = 0;
  {
    MediaExchange exchange;
    CMediaCalibrationGroupFilter filter;
    // On a failure to make the sequence only the end line is logged, with the code; the error line
    // is kept for an exchange that was started and failed.
    if (const unsigned run = askCapability(config, &filter, exchange); run != 0) {
      if (exchange.sequence) COMLOG_E(run, "fail sequence start");
      result = static_cast<int>(run);
    } else if ((result = filter.get(group)) != 0) {
      COMLOG_E(static_cast<unsigned>(result), "fail filter CalibrationLinkGroup");
    }
  }
  COMLOG_D(0, "ReceiveCalibrationLinkGroup end (result = %lu)", static_cast<unsigned long>(result));
  return result;
}

// Unlike the calibration group, this logs no start or end lines, only errors, and gives the two
// kinds of failure separate messages.
int localReceiveConversionGroup(const tagPipsConfig* config, uint32_t* group) {
  if (!config || !group) {
    COMLOG_E(PIPS_ERR_PARAMETER, "invalid parameter.");
    return PIPS_ERR_PARAMETER;
  }
  MediaExchange exchange;
  CMediaConversionGroupFilter filter;
  const unsigned run = askCapability(config, &filter, exchange);
  // Has to come before the test of run, which is non-zero in this case too; the other order would
  // log a failed start for a sequence that was never made.
  if (!exchange.sequence) {
    COMLOG_E(PIPS_ERR_GENERAL, "CSequenceGenerator::generate() failed.");
    return PIPS_ERR_GENERAL;
  }
  if (run != 0) {
    COMLOG_E(run, "startAll() failed.");
    return static_cast<int>(run);
  }
  const int result = filter.get(group);
  if (result != 0) COMLOG_E(static_cast<unsigned>(result), "get() failed.");
  return result;
}

// *size is the capacity on entry. When it is below 8 it is set to 8 and the call returns without
// contacting the printer, so a caller can learn a workable size cheaply.
int localReceiveMitFormatVersion(const tagPipsConfig* config, char* buffer, uint32_t* size) {
  if (!config || !buffer || !size) {
    COMLOG_E(PIPS_ERR_PARAMETER, "parameter error");
    return PIPS_ERR_PARAMETER;
  }
  COMLOG_D(0, "ReceiveMitFormatVersion sequence start success");
  // No version fits in fewer than 8 bytes: asked before any communication.
  if (*size <= 7) {
    *size = 8;
    COMLOG_E(PIPS_ERR_BUFFER_TOO_SMALL, "fail memory insufficient");
    return PIPS_ERR_BUFFER_TOO_SMALL;
  }
  int result = 0;
  {
    MediaExchange exchange;
    CMediaMitFormatVersionFilter filter;
    if (const unsigned run = askCapability(config, &filter, exchange); run != 0) {
      if (exchange.sequence) COMLOG_E(run, "fail sequence start");
      result = static_cast<int>(run);
    } else if ((result = filter.get(buffer, size)) != 0) {
      COMLOG_E(static_cast<unsigned>(result), "fail filter MitFormatVersion");
    }
  }
  COMLOG_D(0, "ReceiveMitFormatVersion end (result = %lu", static_cast<unsigned long>(result));
  return result;
}

// Can be called twice: first with a null buffer to learn the size, then with a buffer of that
// size. Each call runs an exchange of its own, so the value may have changed in between and the
// second call can still report a buffer too small.
int localPmdQueryCapability(const tagPipsConfig* config, const char* name, char* buffer, size_t* size) {
  if (!config || !name) {
    COMLOG_E(PIPS_ERR_PARAMETER, "invalid parameter.");
    return PIPS_ERR_PARAMETER;
  }
  MediaExchange exchange;
  // The plain response filter is enough here, since the name to look up comes from the caller and
  // the value is returned as text without conversion.
  CResponseFilter filter;
  if (const unsigned run = askCapability(config, &filter, exchange); run != 0) {
    if (exchange.sequence) COMLOG_E(run, "error occurred in QOLT communication.");
    return static_cast<int>(run);
  }
  const char* value = filter.getValueOf(name);
  if (!value) return PIPS_ERR_NOT_FOUND;
  // Counts the terminator, so the value "abc" needs 4 bytes.
  const size_t needed = std::strlen(value) + 1;
  // Tested before size, so a null buffer with a null size still gives the too-small code, just
  // without a number. A buffer without a size is a parameter error instead, because nothing would
  // bound the copy.
  if (!buffer) {
    if (size) *size = needed;
    return PIPS_ERR_BUFFER_TOO_SMALL;
  }
  if (!size) {
    COMLOG_E(PIPS_ERR_PARAMETER, "invalid parameter. buffer is supplied but size of it is not supplied.");
    return PIPS_ERR_PARAMETER;
  }
  if (*size < needed) {
    *size = needed;
    return PIPS_ERR_BUFFER_TOO_SMALL;
  }
  // strlcpy-style functions return the full length of the source, so a result that reaches *size
  // means the text was cut. *size keeps the caller's capacity on success and is not lowered to the
  // length used.
  if (velmora_strlcpy(buffer, value, *size) >= *size) {
    COMLOG_E(static_cast<unsigned>(-1), "failed to copy string.");
    return PIPS_ERR_GENERAL;
  }
  return 0;
}

// The table is asked for as a capability with a format parameter, not by the name of its elements.
// The caller returns it through localReleaseCapMediaInfo with the same count.
int localReceiveCapMediaInfo(const tagPipsConfig* config, capmediainfo** info, uint32_t* count) {
  return receiveList<CMediaCapMediaInfoFilter>(config, QOLTOP_GET_CAPABILITY, {"qolt:format", "media_info"},
                                               "ReceiveCapMediaInfo sequence start success",
                                               "ReceiveCapMediaInfo", info, count);
}

// Does not go through receiveList, as the question has no parameter and the filter counts in
// unsigned int. The result must be released with localReleaseAvailableOperationFormat, because its
// memory comes from calloc and strdup.
int localGetAvailableOperationFormat(const tagPipsConfig* config, tagOPERATION_FORMAT_CAP** formats,
                                     uint32_t* count) {
  if (!config || !formats || !count) {
    COMLOG_E(0, "parameter error");
    return PIPS_ERR_PARAMETER;
  }
  MediaExchange exchange;
  CMediaOperationFormatFilter filter;
  if (const unsigned run = askCapability(config, &filter, exchange); run != 0) {
    if (exchange.sequence) COMLOG_E(run, "fail sequence start");
    return static_cast<int>(run);
  }
  // The filter writes the count when it made the array (0 again when that failed later).
  unsigned int entries = *count;
  // entries starts from the caller's count, so an answer without any format leaves both *formats
  // and *count as they were.
  const int result = filter.get(formats, &entries);
  *count = entries;
  if (result != 0) COMLOG_E(static_cast<unsigned>(result), "fail filter AvailableOperationFormat");
  return result;
}
