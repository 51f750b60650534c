// Media data sent to the printer as one job of the "media" service (data requests, optionally an
// update request), followed by the wait for the job's completion.

#include <cstdio>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "admbase/admbase.h"
#include "exchange_api.h"
#include "file_io.h"
#include "job_completion.h"
#include "media_request.h"

using velmora::pipsmedia::addParams;
using velmora::pipsmedia::kCustomMediaType;
using velmora::pipsmedia::makeJobRequest;
using velmora::pipsmedia::ParamLog;
using velmora::pipsmedia::RequestParams;

// Builds a job from a sequence and a chain of requests, sends it and waits for the printer to
// finish it. GenerateSendDataSequence supplies the sequence with its start parameters, the
// requests are made from that sequence, and those after the first are linked behind it, so
// starting the first sends them all. Nothing is sent until the whole chain has been built, so a
// file that cannot be read or a bad entry stops the job before it starts. Completion is then
// looked up by the sequence's job description, which is why the wait follows the start. A start
// failure returns its own code.
CSequence* GenerateSendDataSequence();

namespace {

using RequestChain = std::vector<std::unique_ptr<CSimpleRequest>>;

// A whole file read into memory, for a request that carries it.
struct FileBytes {
  // Owned here and at least one byte long after a successful read, even for an empty file, where
  // size is 0.
  std::unique_ptr<unsigned char[]> bytes;
  unsigned int size = 0;
};

// Reads the file; false with "fail get size <what>", "fail memory allocation <what>" or
// "fail read <what>".
bool readWholeFile(const char* path, const char* what, FileBytes& out) {
  // A null buffer asks for the size alone; the same function is called again below with a buffer
  // to fetch the content.
  if (!CFileIO::ReadBinaryData(path, nullptr, &out.size)) {
    COMLOG_E(PIPS_ERR_GENERAL, "fail get size %s", what);
    return false;
  }
  // The non-throwing form turns a file too large for memory into a logged failure instead of an
  // exception.
  out.bytes.reset(new (std::nothrow) unsigned char[out.size ? out.size : 1]);
  if (!out.bytes) {
    COMLOG_E(PIPS_ERR_GENERAL, "fail memory allocation %s", what);
    return false;
  }
  if (!CFileIO::ReadBinaryData(path, out.bytes.get(), &out.size)) {
    COMLOG_E(PIPS_ERR_GENERAL, "fail read %s", what);
    return false;
  }
  return true;
}

std::string sizeText(uint64_t size) { return std::to_string(size); }

// The parameters of a mini-POP data request and of a POP header data request.
RequestParams miniPopParams(const char* paperType, uint64_t size) {
  // The paper type field carries the fixed custom marker, and the caller's name travels in the
  // custom field. A block of 2048 bytes gets the data size "2048", which must match the data
  // attached to the same request.
  return {{"qolt:format", "media_unique_block"},
          {"qolt:papertype", kCustomMediaType},
          {"qolt:custom_papertype", paperType},
          {"qolt:datasize", sizeText(size)},
          {"qolt:continue", "OFF"}};
}
RequestParams popHeaderParams(uint64_t size) {
  // The header names no paper type, so the same parameters serve for sending media and for
  // deleting it.
  return {{"qolt:format", "pop_header"}, {"qolt:datasize", sizeText(size)}, {"qolt:continue", "OFF"}};
}

// A SendData request of the job carrying data in memory; null (logged) when it cannot be made.
std::unique_ptr<CSimpleRequest> dataRequest(const CSequence& sequence, const RequestParams& params,
                                            ParamLog style, const FileBytes& data, const char* copyFailure) {
  // Parameters go in before the data, and any failed step drops the half-built request through its
  // unique_ptr.
  std::unique_ptr<CSimpleRequest> request = makeJobRequest(sequence, QOLTOP_SEND_DATA);
  if (!request || !addParams(*request, params, style)) return nullptr;
  if (!request->copyAppData(data.bytes.get(), data.size)) {
    // copyFailure is used as the format string, so it must hold exactly one %u, for the size.
    COMLOG_E(PIPS_ERR_GENERAL, copyFailure, data.size);
    return nullptr;
  }
  return request;
}

// Adds the request to the chain behind its first request; false for a null one.
bool append(RequestChain& chain, std::unique_ptr<CSimpleRequest> request) {
  // Passing a null request on as false lets callers nest the request factories directly and stop
  // at the first that fails.
  if (!request) return false;
  // Each later request is linked to the front one by raw pointer while the chain keeps ownership.
  // Growth of the vector moves only the unique_ptrs, not the requests, so these links stay valid;
  // the chain must outlive the send.
  if (!chain.empty()) chain.front()->addTail(request.get());
  chain.push_back(std::move(request));
  return true;
}

bool appendUpdate(RequestChain& chain, const CSequence& sequence) {
  // The update request carries neither parameters nor data; its place behind the data requests is
  // what matters.
  return append(chain, makeJobRequest(sequence, QOLTOP_UPDATE_DATA));
}

// Sends the chain as one job and waits with the default budget; 0 only for a job that completed
// with "success".
int sendAndWait(const tagPipsConfig* config, CSequence& sequence, RequestChain& chain,
                const char* waitFailure) {
  CResponseFilter filter;
  // The chain must not be empty, since front() is taken unchecked. Only the first request is
  // passed, as the others hang behind it.
  if (const unsigned run = sequence.startAll(chain.front().get(), config, &filter); run != 0) {
    COMLOG_E(run, "fail sequence start");
    return static_cast<int>(run);
  }
  // Starts as unknown, so a wait that reports no status cannot be taken for success.
  JOB_COMPLETION_STATUS status = JOB_COMPLETION_UNKNOWN;
  const int waited = CJobCompletion(config, sequence.getJobDescription())
                         .Wait(&status, kJobCompletionPolls, kJobCompletionIntervalMs);
  // Both tests are needed: the wait itself may succeed (0) for a job that ended with some other
  // status, and that is a failure here too.
  if (waited != 0 || status != JOB_COMPLETION_SUCCESS) {
    // waitFailure is a format string and needs two %u, the wait's code first and the job status
    // second.
    COMLOG_E(static_cast<unsigned>(waited), waitFailure, static_cast<unsigned>(waited),
             static_cast<unsigned>(status));
    return PIPS_ERR_GENERAL;
  }
  return 0;
}

// The job of a POP header alone with its update request (SendPopHeader, DeleteMedia).
int sendPopHeaderJob(const tagPipsConfig* config, const char* popHeaderPath, ParamLog style) {
  std::unique_ptr<CSequence> sequence(GenerateSendDataSequence());
  if (!sequence) {
    COMLOG_E(PIPS_ERR_GENERAL, "fail generate sequence");
    return PIPS_ERR_GENERAL;
  }
  FileBytes popHeader;
  // The file is read before the request is made because its size goes into the parameters.
  if (!readWholeFile(popHeaderPath, "popHeader", popHeader)) return PIPS_ERR_GENERAL;
  // Declared after the sequence, so the requests are destroyed before the sequence they were made
  // from.
  RequestChain chain;
  if (!append(chain, dataRequest(*sequence, popHeaderParams(popHeader.size), style, popHeader,
                                 "fail copyAppData popHeader(size = %u)")) ||
      !appendUpdate(chain, *sequence)) {
    return PIPS_ERR_GENERAL;
  }
  return sendAndWait(config, *sequence, chain, "fail jobCompletion (retWaitJob = %u, jobStatus = %u");
}

}  // namespace

CSequence* GenerateSendDataSequence() {
  // The caller owns the returned sequence; the callers here put it straight into a unique_ptr and
  // test it for null.
  CSequence* sequence = CSequenceGenerator::generate(QOLTOP_SEND_DATA, nullptr, true);
  if (!sequence) return nullptr;
  // Adding parameters may run out of memory. The raw pointer is then deleted by hand and null
  // returned, so callers have one failure to check.
  try {
    sequence->addStartParam(node_t("qolt:job_execution_mode", "not_store"));
    sequence->addStartParam(node_t("qolt:job_execution_timing", "wait_script_end"));
    node_t jobName("qolt:jobname", "Ovratel tool");
    // Set before the node is handed over, so that the job name goes in already marked as CDATA.
    jobName.setCData(true);
    sequence->addStartParam(jobName);
  } catch (const std::bad_alloc&) {
    delete sequence;
    return nullptr;
  }
  return sequence;
}

int SendMediaDataCore(const tagPipsConfig* config, const char* miniPopPath, const char* popHeaderPath,
                      const char* paperType, bool temporary) {
  if (!config || !miniPopPath || !popHeaderPath || !paperType) {
    COMLOG_E(PIPS_ERR_PARAMETER, "parameter error");
    return PIPS_ERR_PARAMETER;
  }
  COMLOG_D(0, "SendMediaData sequence start success (PaperType = %s)", paperType);
  // Stands for every build step that fails below; only sendAndWait replaces it.
  int result = PIPS_ERR_GENERAL;
  {
    // The inner block releases the sequence, the requests and both file buffers before the end
    // line is logged. The chain runs mini-POP, POP header, update; a temporary send leaves out the
    // update and so has two requests instead of three.
    std::unique_ptr<CSequence> sequence(GenerateSendDataSequence());
    FileBytes miniPop, popHeader;
    RequestChain chain;
    if (!sequence) {
      COMLOG_E(PIPS_ERR_GENERAL, "fail generate sequence");
    } else if (readWholeFile(miniPopPath, "miniPOP", miniPop) &&
               readWholeFile(popHeaderPath, "popHeader", popHeader) &&
               append(chain,
                      dataRequest(*sequence, miniPopParams(paperType, miniPop.size), ParamLog::Standard,
                                  miniPop, "fail copyAppData miniPop(size = %u)")) &&
               append(chain, dataRequest(*sequence, popHeaderParams(popHeader.size), ParamLog::Standard,
                                         popHeader, "fail copyAppData popHeader(size = %u)")) &&
               (temporary || appendUpdate(chain, *sequence))) {
      result = sendAndWait(config, *sequence, chain, "fail jobCompletion (retWaitJob = %u, jobStatus = %u");
    }
  }
  COMLOG_D(0, "SendMediaData end (result = %lu)", static_cast<unsigned long>(result));
  return result;
}

int localSendPopHeader(const tagPipsConfig* config, const char* popHeaderPath) {
  if (!config || !popHeaderPath) {
    COMLOG_E(PIPS_ERR_PARAMETER, "parameter error");
    return PIPS_ERR_PARAMETER;
  }
  COMLOG_D(0, "SendPopHeader sequence start success");
  // The same job as in localDeleteMedia; only the log style of the parameters differs.
  const int result = sendPopHeaderJob(config, popHeaderPath, ParamLog::Dotted);
  COMLOG_D(0, "SendPopHeader end (result = %lu)", static_cast<unsigned long>(result));
  return result;
}

int localDeleteMedia(const tagPipsConfig* config, uint32_t deleteType, const char* paperType,
                     const char* popHeaderPath) {
  // paperType is required although it appears only in the log line, and deleteType is only checked
  // for range: neither reaches the printer, and both delete types send the same job.
  if (!config || !paperType || !popHeaderPath) {
    COMLOG_E(PIPS_ERR_PARAMETER, "parameter error");
    return PIPS_ERR_PARAMETER;
  }
  COMLOG_D(0, "DeleteMedia sequence start success (deleteType = %d, PaperType = %s)",
           static_cast<int>(deleteType), paperType);
  // 0 "delete", 1 "forced_delete": the printer learns of the deletion from the POP header alone.
  if (deleteType > 1) return PIPS_ERR_PARAMETER;
  const int result = sendPopHeaderJob(config, popHeaderPath, ParamLog::Standard);
  COMLOG_D(0, "DeleteMedia end (result = %lu)", static_cast<unsigned long>(result));
  return result;
}

namespace {

// A SendData request that hands the file to the command layer (read while sending); null (logged)
// when it cannot be made.
std::unique_ptr<CSimpleRequest> fileRequest(const CSequence& sequence, const char* path, bool miniPop,
                                            const char* paperType) {
  std::unique_ptr<CSimpleRequest> request = makeJobRequest(sequence, QOLTOP_SEND_DATA);
  if (!request) {
    COMLOG_E(PIPS_ERR_GENERAL,
             miniPop ? "Failed to generate SendMiniPopRequest" : "Failed to generate SendPopHeaderRequest");
    return nullptr;
  }
  // This size goes into both the data size parameter and setAppDataPath, while the content is read
  // later. The file must therefore stay in place and unchanged until the job has been sent.
  const uint32_t size = admbase::getFileSize(path);
  char text[32];
  if (snprintfMac(text, sizeof text, "%u", size) < 0) {
    COMLOG_E(PIPS_ERR_GENERAL, "Failed to convert to string(%u)", size);
    return nullptr;
  }
  // miniPopParams builds a string from paperType, so it must not be null for a mini-POP; for a POP
  // header the caller passes null and it is not looked at.
  if (!addParams(*request, miniPop ? miniPopParams(paperType, size) : popHeaderParams(size))) return nullptr;
  if (!request->setAppDataPath(path, size)) {
    COMLOG_E(PIPS_ERR_GENERAL,
             miniPop ? "fail setAppDataPath miniPop(path = %s, size = %u)"
                     : "fail setAppDataPath popHeader(path = %s, size = %u)",
             path, size);
    return nullptr;
  }
  return request;
}

}  // namespace

int localSendMediaDataList(const tagPipsConfig* config, const mediaDataEntry* entries, uint32_t count) {
  if (!config || !entries || count == 0) {
    COMLOG_E(PIPS_ERR_PARAMETER, "parameter error");
    return PIPS_ERR_PARAMETER;
  }
  COMLOG_D(0, "SendMediaDataList sequence start success");
  int result = PIPS_ERR_GENERAL;
  {
    std::unique_ptr<CSequence> sequence(GenerateSendDataSequence());
    RequestChain chain;
    // Cleared by the first failure, which ends the loop and skips the send, leaving the code
    // already in result.
    bool built = sequence != nullptr;
    if (!built) COMLOG_E(PIPS_ERR_GENERAL, "fail generate sequence");
    // All entries share one job. Each adds a mini-POP, a POP header and its own update request, so
    // two entries make a chain of six requests.
    for (uint32_t i = 0; built && i < count; ++i) {
      const mediaDataEntry& entry = entries[i];
      // Checked entry by entry while building. A null in the third entry still refuses the whole
      // list, because the first two have only been queued.
      if (!entry.miniPopPath || !entry.popHeaderPath || !entry.paperType) {
        COMLOG_E(PIPS_ERR_PARAMETER, "parameter error");
        result = PIPS_ERR_PARAMETER;
        built = false;
        break;
      }
      built = append(chain, fileRequest(*sequence, entry.miniPopPath, true, entry.paperType)) &&
              append(chain, fileRequest(*sequence, entry.popHeaderPath, false, nullptr));
      if (built && !appendUpdate(chain, *sequence)) {
        COMLOG_E(PIPS_ERR_GENERAL, "Failed to generate UpdateDataRequest");
        built = false;
      }
    }
    if (built && chain.empty()) COMLOG_E(PIPS_ERR_GENERAL, "request is empty");
    if (built && !chain.empty()) {
      CResponseFilter filter;
      if (const unsigned run = sequence->startAll(chain.front().get(), config, &filter); run != 0) {
        COMLOG_E(run, "fail sequence start");
        result = static_cast<int>(run);
      } else {
        // The wait's code is returned as it is, whereas sendAndWait turns every failed wait into
        // the general error.
        result = wait_job_completion(config, sequence->getJobDescription());
      }
    }
  }
  COMLOG_D(0, "SendMediaDataList end (result = %lu)", static_cast<unsigned long>(result));
  return result;
}

int localPmdSendData(const tagPipsConfig* config, const char* format, const void* data, size_t size,
                     const char* const* extraParameters, size_t extraCount, uint32_t flags) {
  // The size limit comes first because the size is narrowed to 32 bits below, both for the
  // parameter text and for the data. A null data pointer is refused even when size is 0.
  if (!config || !format || !data || size > UINT32_MAX) {
    COMLOG_E(PIPS_ERR_PARAMETER, "invalid parameter.");
    return PIPS_ERR_PARAMETER;
  }
  std::unique_ptr<CSequence> sequence(GenerateSendDataSequence());
  if (!sequence) {
    COMLOG_E(PIPS_ERR_GENERAL, "failed to generate sequence.");
    return PIPS_ERR_GENERAL;
  }
  char sizeText[32];
  if (snprintfMac(sizeText, sizeof sizeText, "%u", static_cast<unsigned>(size)) < 0) {
    COMLOG_E(PIPS_ERR_GENERAL, "failed to convert the number of bytes to a string. [%u]",
             static_cast<unsigned>(size));
    return PIPS_ERR_GENERAL;
  }
  // Keyed by name, so a caller's pair replaces a parameter of the same name.
  std::map<std::string, std::string> params{
      {"qolt:format", format}, {"qolt:datasize", sizeText}, {"qolt:continue", "OFF"}};
  RequestParams extra;
  // A malformed list of extra pairs ends the call with the helper's own code, before any request
  // is made.
  if (const int code = velmora::pipsmedia::extraParams(extraParameters, extraCount, &extra); code != 0)
    return code;
  // Extras are applied last and win over the defaults: a pair "qolt:continue", "ON" leaves three
  // parameters, with "ON" in place of "OFF". Among extras of the same name the later one counts. A
  // caller can replace the data size this way too, and it is not compared with size afterwards.
  for (const auto& [name, value] : extra) params[name] = value;
  std::unique_ptr<CSimpleRequest> request = makeJobRequest(*sequence, QOLTOP_SEND_DATA);
  if (!request) return PIPS_ERR_GENERAL;
  // The map yields names in sorted order, so without extras the request gets continue, datasize
  // and format, whatever the order they were listed in above.
  for (const auto& [name, value] : params) {
    if (!request->addParam(name.c_str(), value.c_str())) {
      COMLOG_E(PIPS_ERR_GENERAL, "failed to add parameter. [%s : %s]", name.c_str(), value.c_str());
      return PIPS_ERR_GENERAL;
    }
  }
  if (!request->copyAppData(static_cast<const unsigned char*>(data), static_cast<uint32_t>(size))) {
    COMLOG_E(PIPS_ERR_GENERAL, "failed to copy application data. size[%u]", static_cast<unsigned>(size));
    return PIPS_ERR_GENERAL;
  }
  CResponseFilter filter;
  // A single request with no update behind it, so it is started directly without a chain.
  if (const unsigned run = sequence->startAll(request.get(), config, &filter); run != 0) {
    COMLOG_E(run, "failed to communicate with printer.");
    return static_cast<int>(run);
  }
  // Without the wait, 0 means only that the sequence ran without an error; how the job ended is
  // not known.
  if (flags & MEDIA_SEND_NO_WAIT) return 0;
  JOB_COMPLETION_STATUS status = JOB_COMPLETION_UNKNOWN;
  const int waited = CJobCompletion(config, sequence->getJobDescription())
                         .Wait(&status, kJobCompletionPolls, kJobCompletionIntervalMs);
  // The same rule as in sendAndWait: a completed wait counts only together with the success
  // status.
  if (waited != 0 || status != JOB_COMPLETION_SUCCESS) {
    COMLOG_E(static_cast<unsigned>(waited), "failed to wait job-completion(jobStatus = %u",
             static_cast<unsigned>(status));
    return PIPS_ERR_GENERAL;
  }
  return 0;
}
