// Files fetched from the printer and written where the caller says: the POP header (the answer as
// an XML document), resource transfers of media files and results, and the generic download.

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "admbase/admbase.h"
#include "calibration_target.h"
#include "exchange_api.h"
#include "file_io.h"
#include "media_filters.h"
#include "media_request.h"
#include "xml_export.h"
#include "xmlpxdWrapper/xmlpxd_wrapper.h"

using velmora::pipsmedia::addParams;
using velmora::pipsmedia::isNotFoundFile;
using velmora::pipsmedia::MediaExchange;
using velmora::pipsmedia::paperTypeParams;
using velmora::pipsmedia::ParamLog;
using velmora::pipsmedia::RequestParams;

namespace {

// The joined application data of a filter, freed when it leaves scope.
struct JoinedData {
  // Released with free, so only a malloc-type buffer belongs here. The POP header's text comes
  // from a different filter and goes back with delete[] instead. Free accepts null, so an exit
  // before the data arrives needs no special case.
  unsigned char* bytes = nullptr;
  unsigned long size = 0;
  ~JoinedData() { std::free(bytes); }
};

// One kind of resource transfer whose data is written with CFileIO.
struct ResourceKind {
  const char* exportName;     // of the start and end lines
  const char* format;         // "qolt:format"
  // When true, receiveResource refuses a null paperType and adds the medium's parameters to the
  // request. When false, a paperType is neither checked, sent nor logged.
  bool paperType;             // the request addresses a medium
  const char* filterFailure;  // logged with the filter's code
  const char* writeFailure;   // logged with 3001
};

// The rows hold all that differs between these transfers; receiveResource does the work for each
// of them. Another kind of the same shape needs a row and a one-line function that passes it.
constexpr ResourceKind kHmnFile{"ReceiveHMNFile", "media_name", true, "fail filter HMNFile",
                                "fail write HMNFile"};
constexpr ResourceKind kMiniPop{"ReceiveMiniPOP", "media_unique_block", true, "fail filter MiniPOP",
                                "fail write MiniPOP"};
constexpr ResourceKind kMitFile{"ReceiveMitFile", "mit", true, "fail filter MIT file", "fail write MIT file"};
constexpr ResourceKind kMitMap{"ReceiveMitMapFile", "mit_map", false, "fail filter MitMapFile",
                               "fail write MitMapFile"};
constexpr ResourceKind kLfAdjust{"ReceiveLFAdjustResult", "lf_adjust", false, "fail filter LFAdjustResult",
                                 "fail write LFAdjustResult"};
constexpr ResourceKind kDistinction{"ReceiveBaseMediaDistinctionResult", "auto_distinction", false,
                                    "fail filter BaseMediaDistinctionResult", "fail write autoDistinction"};

// A null paperType selects the shorter line, so null is not handed to %s.
void logStart(const char* exportName, const char* paperType) {
  if (paperType)
    COMLOG_D(0, "%s sequence start success (PaperType = %s)", exportName, paperType);
  else
    COMLOG_D(0, "%s sequence start success", exportName);
}

void logEnd(const char* exportName, int result) {
  COMLOG_D(0, "%s end (result = %lu)", exportName, static_cast<unsigned long>(result));
}

// Takes the joined data of a successful transfer and replaces the file at path with it.
int writeJoinedData(const CMediaApplicationDataFilter& filter, const char* path, const char* filterFailure,
                    const char* writeFailure) {
  // Written from the answers as they are held: a joined copy would double what a large
  // transfer costs.
  std::vector<std::string_view> pieces;
  unsigned long size = 0;
  // The pieces are views and not copies, so the filter must stay alive until the write is done.
  // The caller owns it and destroys it after this function returns.
  if (const int code = filter.pieces(&pieces, &size); code != 0) {
    COMLOG_E(static_cast<unsigned>(code), "%s", filterFailure);
    return code;
  }
  // Reached only once the filter has given its pieces, so a failed transfer leaves a file already
  // at path as it was.
  if (!CFileIO::WriteBinaryData(path, pieces)) {
    COMLOG_E(MEDIA_ERR_WRITE_FILE, "%s", writeFailure);
    return MEDIA_ERR_WRITE_FILE;
  }
  return 0;
}

// The exchange of one resource transfer with its parameters; 1 when it cannot be made.
int runTransfer(const tagPipsConfig* config, const RequestParams& params, CMediaApplicationDataFilter& filter,
                MediaExchange& exchange) {
  // Has to come first: addParams fills the request that make sets up, and run sends it.
  if (!exchange.make(QOLTOP_RESOURCE_RECEIVE, QOLTSEQ_STEP_BODY)) return PIPS_ERR_GENERAL;
  if (!addParams(*exchange.request, params)) return PIPS_ERR_GENERAL;
  if (const unsigned run = exchange.run(config, &filter); run != 0) {
    COMLOG_E(run, "fail sequence start");
    return static_cast<int>(run);
  }
  return 0;
}

// Runs one transfer as its row describes: check the arguments, build the parameters, fetch, then
// write if the fetch succeeded. A parameter error returns before the start line; after that line
// each path reaches logEnd, so start and end lines come in pairs.
int receiveResource(const tagPipsConfig* config, const char* path, const char* paperType,
                    const ResourceKind& kind) {
  // The paper type is demanded only by rows that send it: a null one fails for "mit" but is
  // accepted for "mit_map".
  if (!config || !path || (kind.paperType && !paperType)) {
    COMLOG_E(PIPS_ERR_PARAMETER, "parameter error");
    return PIPS_ERR_PARAMETER;
  }
  logStart(kind.exportName, kind.paperType ? paperType : nullptr);
  RequestParams params{{"qolt:format", kind.format}};
  if (kind.paperType) {
    for (auto& param : paperTypeParams(paperType)) params.push_back(std::move(param));
  }
  int result = 0;
  {
    // The inner block destroys the filter and the exchange before logEnd, so the end line follows
    // their cleanup.
    MediaExchange exchange;
    CMediaApplicationDataFilter filter;
    result = runTransfer(config, params, filter, exchange);
    // A failed transfer keeps its own code; otherwise the result becomes that of the write.
    if (result == 0) result = writeJoinedData(filter, path, kind.filterFailure, kind.writeFailure);
  }
  logEnd(kind.exportName, result);
  return result;
}

}  // namespace

int localReceiveHMNFile(const tagPipsConfig* config, const char* path, const char* paperType) {
  return receiveResource(config, path, paperType, kHmnFile);
}
int localReceiveMiniPOP(const tagPipsConfig* config, const char* path, const char* paperType) {
  return receiveResource(config, path, paperType, kMiniPop);
}
int localReceiveMitFile(const tagPipsConfig* config, const char* path, const char* paperType) {
  return receiveResource(config, path, paperType, kMitFile);
}
// This kind has no paper type. The null passes the check because its row says so, and the start
// line leaves the paper type out.
int localReceiveMitMapFile(const tagPipsConfig* config, const char* path) {
  return receiveResource(config, path, nullptr, kMitMap);
}
int localReceiveLFAdjustResult(const tagPipsConfig* config, const char* path) {
  return receiveResource(config, path, nullptr, kLfAdjust);
}
int localReceiveBaseMediaDistinctionResult(const tagPipsConfig* config, const char* path) {
  return receiveResource(config, path, nullptr, kDistinction);
}

// Fetches one numbered file, or for number 0 the first that is found among hmi1 to hmi4. The
// result is that of the last try, so when all four are missing the caller gets the code of the run
// for hmi4.
int localReceiveHMIFile(const tagPipsConfig* config, const char* path, const char* paperType,
                        uint32_t fileNumber) {
  if (!config || !path || !paperType) {
    COMLOG_E(PIPS_ERR_PARAMETER, "parameter error");
    return PIPS_ERR_PARAMETER;
  }
  logStart("ReceiveHMIFile", paperType);
  // File number 0 asks for the first of the files 1 to 4 the printer has.
  const uint32_t first = fileNumber == 0 ? 1 : fileNumber;
  // A nonzero number makes a range of one: 3 asks for hmi3 and nothing else.
  const uint32_t last = fileNumber == 0 ? 4 : fileNumber;
  int result = 0;
  // Only the continue below starts another round, and it needs file number 0 and a number under 4.
  // Each other path breaks out, so a given number is tried once.
  for (uint32_t number = first; number <= last; ++number) {
    // Large enough for any 32-bit number: "hmi", up to 10 digits and the terminator take 14 bytes.
    char format[16];
    if (snprintfMac(format, sizeof format, "hmi%u", number) < 0) {
      COMLOG_E(PIPS_ERR_GENERAL, "fail convert string.");
      result = PIPS_ERR_GENERAL;
      break;
    }
    // Every try is a run of its own: a sequence serves one run.
    MediaExchange exchange;
    CMediaApplicationDataFilter filter;
    if (!exchange.make(QOLTOP_RESOURCE_RECEIVE, QOLTSEQ_STEP_BODY) ||
        !addParams(*exchange.request, paperTypeParams(paperType)) ||
        !exchange.request->addParam("qolt:format", format)) {
      result = PIPS_ERR_GENERAL;
      break;
    }
    const unsigned run = exchange.run(config, &filter);
    if (run == 0) {
      // The file was found, so the search ends even if writing it fails; another number would
      // fetch a different file.
      result = writeJoinedData(filter, path, "fail filter HMIFile", "fail write HMIFile");
      break;
    }
    result = static_cast<int>(run);
    // Not found is the one failure that moves on. With hmi1 missing and hmi2 present, the second
    // round writes hmi2; a time-out on hmi1 ends the search there and is returned.
    if (isNotFoundFile(filter) && fileNumber == 0 && number < 4) continue;
    // A missing file is an expected answer and gets no error line. Other failures are logged here
    // when the filter has a detail text.
    if (const char* detail = filter.getDetailString())
      if (!isNotFoundFile(filter)) COMLOG_E(run, "fail sequence start detail=%s", detail);
    break;
  }
  logEnd("ReceiveHMIFile", result);
  return result;
}

// Unlike the resource transfers, this asks for a capability and takes the answer itself as the
// document. The text is parsed and saved through the XML wrapper rather than written as bytes, so
// an answer that is not XML is refused before path is touched.
int localReceivePopHeader(const tagPipsConfig* config, const char* path, bool tempBuffer) {
  if (!config || !path) {
    COMLOG_E(PIPS_ERR_PARAMETER, "parameter error");
    return PIPS_ERR_PARAMETER;
  }
  logStart("ReceivePopHeader", nullptr);
  int result = 0;
  {
    MediaExchange exchange;
    CMediaPopHeaderFilter filter;
    // Declared ahead of the chain because its links share it. Each link runs only if the ones
    // before it succeeded, and the first failure sets result and skips the rest.
    unsigned char* text = nullptr;
    unsigned long size = 0;
    if (!exchange.make(QOLTOP_GET_CAPABILITY, QOLTSEQ_STEP_START) ||
        !addParams(*exchange.request,
                   {{"qolt:format", "pop_header"}, {"qolt:temp_buffer", tempBuffer ? "ON" : "OFF"}})) {
      result = PIPS_ERR_GENERAL;
    } else if (const unsigned run = exchange.run(config, &filter); run != 0) {
      // A missing POP header gets a code of its own, so the caller can tell it from a failed
      // exchange; other run codes are passed on.
      result = isNotFoundFile(filter) ? MEDIA_ERR_NO_POP_HEADER : static_cast<int>(run);
      if (const char* detail = filter.getDetailString())
        COMLOG_E(static_cast<unsigned>(result), "fail sequence start detail=%s", detail);
      else
        COMLOG_E(static_cast<unsigned>(result), "fail sequence start");
    } else if ((result = filter.get(&text, &size)) != 0) {
      COMLOG_E(static_cast<unsigned>(result), "fail filter PopHeader");
    } else {
      // Bound only after the header has arrived. The binding must succeed before any document call
      // on the wrapper.
      CXmlpxdWrapper xml;
      unsigned parseError = 0;
      void* doc = nullptr;
      if (!velmora::pipsmedia::bindXmlParser(xml, "fail xmlparser initiallize")) {
        result = PIPS_ERR_GENERAL;
      } else if (doc = xml.XdCreateDocByBin(text, size, 0, &parseError); parseError != 0 || !doc) {
        result = PIPS_ERR_INVALID_RESPONSE;
        COMLOG_E(parseError, "fail xmlparser createDoc");
      } else if (xml.XdSave(doc, path) != 0) {
        result = MEDIA_ERR_WRITE_FILE;
        COMLOG_E(MEDIA_ERR_WRITE_FILE, "fail xmlparser xdsave ");
      }
      // Also covers a document that came back together with a parse error. It is still null when
      // the parser could not be bound.
      if (doc) xml.XdDeleteDoc(doc);
    }
    // Runs on each outcome; text is still null if the chain stopped before filter.get, which
    // delete[] accepts. It must follow the parse, which reads from this buffer.
    delete[] text;
  }
  logEnd("ReceivePopHeader", result);
  return result;
}

// Splits one answer into two files. Both parts are taken out before the first write, so an answer
// that lacks either part leaves both paths untouched.
int localReceiveCreateCalibTargetResult(const tagPipsConfig* config, const char* targetPath,
                                        const char* inkSpectrumPath) {
  if (!config || !targetPath || !inkSpectrumPath) {
    COMLOG_E(PIPS_ERR_PARAMETER, "parameter error");
    return PIPS_ERR_PARAMETER;
  }
  logStart("ReceiveCreateCalibTargetResult", nullptr);
  int result = 0;
  {
    MediaExchange exchange;
    CMediaApplicationDataFilter filter;
    // Read needs the answer as one block, so this export takes the joined copy and not the pieces.
    // Declared before target, the data is destroyed after it, and anything target still refers to
    // stays valid until then.
    JoinedData data;
    CCalibrationTarget target;
    unsigned long targetSize = 0;
    unsigned long inkSize = 0;
    // This and inkData point to what target returns; they are not freed here and must be used
    // while target lives.
    const char* targetData = nullptr;
    const char* inkData = nullptr;
    // Each condition stores its result or pointer and tests it at once. The order matters, since
    // each link works on what the one before it produced.
    if ((result = runTransfer(config, {{"qolt:format", "calibration_target"}}, filter, exchange)) != 0) {
      // logged by runTransfer
    } else if ((result = filter.get(&data.bytes, &data.size)) != 0) {
      COMLOG_E(static_cast<unsigned>(result), "fail filter CreateCalibTargetResult");
    } else if (!target.Read(data.bytes, data.size)) {
      result = PIPS_ERR_INVALID_RESPONSE;
      COMLOG_E(PIPS_ERR_INVALID_RESPONSE, "fail read CreateCalibTargetResult");
    } else if (!(targetData = target.GetTargetData(&targetSize))) {
      result = PIPS_ERR_INVALID_RESPONSE;
      COMLOG_E(PIPS_ERR_INVALID_RESPONSE, "fail get CreateCalibTargetResult");
    } else if (!(inkData = target.GetInkSpectrumData(&inkSize))) {
      result = PIPS_ERR_INVALID_RESPONSE;
      COMLOG_E(PIPS_ERR_INVALID_RESPONSE, "fail get InkSpectrum");
    } else if (!CFileIO::WriteBinaryData(targetPath, reinterpret_cast<const unsigned char*>(targetData),
                                         targetSize)) {
      // Both writes report the same code; the log text tells which of the two files failed.
      result = MEDIA_ERR_WRITE_TARGET;
      COMLOG_E(MEDIA_ERR_WRITE_TARGET, "fail write CreateCalibTargetResult");
    } else if (!CFileIO::WriteBinaryData(inkSpectrumPath, reinterpret_cast<const unsigned char*>(inkData),
                                         inkSize)) {
      result = MEDIA_ERR_WRITE_TARGET;
      COMLOG_E(MEDIA_ERR_WRITE_TARGET, "fail write InkSpectrum");
    }
  }
  logEnd("ReceiveCreateCalibTargetResult", result);
  return result;
}

// Follows the same path as receiveResource but adds the profile's name to the request and writes
// through the filter, whose own code is returned. It logs no start and end lines.
int localReceiveIccProfile(const tagPipsConfig* config, const char* path, const char* paperType,
                           const char* iccName) {
  if (!config || !path || !paperType || !iccName) {
    // The pointer values show in the log which of the four arguments was null.
    COMLOG_E(PIPS_ERR_PARAMETER, "parameter error:%p %p %p %p", static_cast<const void*>(config),
             static_cast<const void*>(path), static_cast<const void*>(paperType),
             static_cast<const void*>(iccName));
    return PIPS_ERR_PARAMETER;
  }
  MediaExchange exchange;
  CMediaApplicationDataFilter filter;
  if (!exchange.make(QOLTOP_RESOURCE_RECEIVE, QOLTSEQ_STEP_BODY)) {
    COMLOG_E(PIPS_ERR_GENERAL, "CSequenceGenerator::generate failed.");
    return PIPS_ERR_GENERAL;
  }
  RequestParams params{{"qolt:format", "icc_profile"}};
  for (auto& param : paperTypeParams(paperType)) params.push_back(std::move(param));
  // Sent last, after the format and the medium's parameters; it names the profile wanted for that
  // medium.
  params.push_back({"qolt:icc_name", iccName});
  if (!addParams(*exchange.request, params, ParamLog::Compact)) return PIPS_ERR_GENERAL;
  if (const unsigned run = exchange.run(config, &filter); run != 0) {
    COMLOG_E(run, "QOLT sequence startAll() failed.");
    return static_cast<int>(run);
  }
  std::vector<std::string_view> pieces;
  unsigned long size = 0;
  // The views in pieces refer to data the filter holds, so they may be used only while the filter
  // exists, as in the write below.
  if (const int code = filter.pieces(&pieces, &size); code != 0) {
    COMLOG_E(static_cast<unsigned>(code), "MediaApplicationDataFilter get() failed.");
    return code;
  }
  // The write code is passed on as it is, not replaced by MEDIA_ERR_WRITE_FILE as in
  // writeJoinedData.
  const unsigned written = filter.write(path, pieces);
  if (written != 0) COMLOG_E(written, "MediaApplicationDataFilter write(%s) failed.", path);
  return static_cast<int>(written);
}

// The open form of the transfers above: the caller supplies the format and any further parameters,
// so a new format needs no row in this file.
int localPmdReceiveData(const tagPipsConfig* config, const char* format, const char* const* extraParameters,
                        size_t extraCount, const char* path) {
  if (!config || !format || !path) {
    COMLOG_E(PIPS_ERR_PARAMETER, "invalid parameter.");
    return PIPS_ERR_PARAMETER;
  }
  MediaExchange exchange;
  CMediaApplicationDataFilter filter;
  if (!exchange.make(QOLTOP_RESOURCE_RECEIVE, QOLTSEQ_STEP_BODY)) {
    COMLOG_E(PIPS_ERR_GENERAL, "failed to generate sequence.");
    return PIPS_ERR_GENERAL;
  }
  if (!exchange.request->addParam("qolt:format", format)) {
    COMLOG_E(PIPS_ERR_GENERAL, "failed to add parameter.");
    return PIPS_ERR_GENERAL;
  }
  RequestParams extra;
  // The caller's strings are turned into name and value pairs before the exchange runs, so a list
  // that is refused costs no traffic.
  if (const int code = velmora::pipsmedia::extraParams(extraParameters, extraCount, &extra); code != 0)
    return code;
  // Added one at a time so that the log line can name the pair that was refused.
  for (const auto& [name, value] : extra) {
    if (!exchange.request->addParam(name.c_str(), value.c_str())) {
      COMLOG_E(PIPS_ERR_GENERAL, "failed to add additional parameter. %s=%s", name.c_str(), value.c_str());
      return PIPS_ERR_GENERAL;
    }
  }
  if (const unsigned run = exchange.run(config, &filter); run != 0) {
    COMLOG_E(run, "failed to communicate with printer.");
    return static_cast<int>(run);
  }
  std::vector<std::string_view> pieces;
  unsigned long size = 0;
  int code = filter.pieces(&pieces, &size);
  // An answer whose data cannot be used and one without data look the same to the caller: both
  // become not found. Other codes are passed on below.
  if (code == PIPS_ERR_INVALID_RESPONSE || code == PIPS_ERR_NOT_FOUND) {
    COMLOG_E(PIPS_ERR_NOT_FOUND, "application data not available. format[%s]", format);
    return PIPS_ERR_NOT_FOUND;
  }
  if (code != 0) {
    COMLOG_E(static_cast<unsigned>(code), "failed to get application data.");
    return code;
  }
  const unsigned written = filter.write(path, pieces);
  if (written != 0)
    COMLOG_E(written, "failed to write file. path[%s] dataSize[%u]", path, static_cast<unsigned>(size));
  return static_cast<int>(written);
}
