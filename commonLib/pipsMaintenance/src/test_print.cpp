// Test-print jobs: the request with its parameters and optional job configuration.

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "capability_filter.h"
#include "job_filters.h"
#include "local_api.h"

namespace {

// A text field of the caller's record, read no further than the field: an unterminated field
// must not run into the next one.
template <size_t N>
std::string fieldText(const char (&field)[N]) {
  // strnlen stops at the array's end: a char[4] holding four characters and no terminator gives
  // exactly those four, and a field starting with NUL gives an empty string, which the callers
  // treat as "not set".
  return std::string(field, strnlen(field, N));
}

// A false return has already been logged, so callers only pass it on.
bool addTestPrintParam(CRequest& request, const char* name, const std::string& value) {
  if (request.addParam(name, value.c_str())) return true;
  COMLOG_E(PIPS_ERR_GENERAL, "addParam failed. P1[%s] P2[%s]", name, value.c_str());
  return false;
}

// The parameters of the test print, in the order they are added.
bool addTestPrintParams(CRequest& request, const std::string& typeName, const tagPMTestPrintParamEx& block) {
  const tag_JOB_TESTPRINT_PRAM_t& param = block.param;
  if (!addTestPrintParam(request, "qolt:type", typeName)) return false;
  // The paper size is a pointer of the extended block and may be null, as it is for jobs that come
  // through localPmExecJobTestPrint.
  if (block.pPapersize != nullptr && block.pPapersize[0] != '\0') {
    request.addParam("qolt:papersize", block.pPapersize);  // its outcome does not stop the job
  }
  const std::string papertype = fieldText(param.papertype);
  if (!papertype.empty()) {
    if (!addTestPrintParam(request, "qolt:papertype", papertype)) return false;
    // The custom paper type is looked at only when a paper type is set; on its own it is not sent.
    const std::string custom = fieldText(param.customPapertype);
    if (!custom.empty() && !addTestPrintParam(request, "qolt:custom_papertype", custom)) return false;
  }
  const std::string inputbin = fieldText(param.inputbin);
  if (!inputbin.empty() && !addTestPrintParam(request, "qolt:inputbin", inputbin)) return false;
  const uint32_t tempBuffer = param.tempBuffer;
  // Only the two named values produce a parameter. Any other value leaves "qolt:temp_buffer" out
  // of the request.
  if (tempBuffer == PM_TEMP_BUFFER_ON && !addTestPrintParam(request, "qolt:temp_buffer", "ON")) return false;
  if (tempBuffer == PM_TEMP_BUFFER_OFF && !addTestPrintParam(request, "qolt:temp_buffer", "OFF"))
    return false;
  return true;
}

}  // namespace

unsigned int localPmExecJobTestPrint(const tagPipsConfig* config, const tag_JOB_TESTPRINT_PRAM_t* param,
                                     char** jobId, unsigned int* printerResult,
                                     tagPIPS_PROGRESS_CALLBACK_INFO* progress) {
  // Only param is checked here because it is copied right away; localPmTestPrint checks the other
  // arguments.
  if (param == nullptr) return PIPS_ERR_PARAMETER;
  tagPMTestPrintParamEx block;
  // Zeroing the whole block makes the fields outside param empty, notably pPapersize, so no paper
  // size is sent for this kind of call.
  memset(&block, 0, sizeof(block));
  memcpy(&block.param, param, sizeof(block.param));
  // The job refers to the block on this stack frame, which is enough because localPmTestPrint
  // reads it only during the call.
  tagPMJobParam job{0, &block};
  return localPmTestPrint(config, &job, jobId, printerResult, progress);
}

unsigned int localPmTestPrint(const tagPipsConfig* config, const tagPMJobParam* job, char** jobId,
                              unsigned int* printerResult, tagPIPS_PROGRESS_CALLBACK_INFO* progress) {
  if (job == nullptr || printerResult == nullptr || jobId == nullptr || config == nullptr ||
      job->pParam == nullptr) {
    return PIPS_ERR_PARAMETER;
  }
  *printerResult = PM_PRINTER_NO_ANSWER;
  const tagPMTestPrintParamEx& block = *job->pParam;

  std::unique_ptr<CSequence> sequence(CSequenceGenerator::generate(QOLTOP_TEST_PRINT, nullptr, false));
  std::unique_ptr<CSimpleRequest> request;
  if (sequence) {
    // This request starts at the body step, while the status, cancel and capability requests of
    // this plug-in use QOLTSEQ_STEP_START.
    request.reset(new (std::nothrow) CSimpleRequest(PM_SERVICE, QOLTOP_TEST_PRINT,
                                                    sequence->getJobDescription(), QOLTSEQ_STEP_BODY));
  }
  if (!sequence || !request) {
    COMLOG_E(PIPS_ERR_GENERAL, "pSequence[0x%x] pRequestTestprint[0x%x]",
             velmora::pipsmaintenance::pointerBits(sequence.get()),
             velmora::pipsmaintenance::pointerBits(request.get()));
    return PIPS_ERR_GENERAL;
  }

  // Checked before anything is sent: a kind the plug-in cannot name never reaches the printer.
  const std::string typeName = GetTestPrintTypeStr(static_cast<int>(uint32_t(block.param.typeNo)));
  if (typeName.empty()) return PIPS_ERR_GENERAL;

  // The sequence is given this filter's address, so it is declared at function scope and must stay
  // alive until startAll has returned.
  CMaintenanceProgressFilter progressFilter;
  if (progress != nullptr) sequence->setEndSeqCallback(progress, &progressFilter);
  // Runs a separate GetCapability exchange before the test print. If that exchange fails, the mode
  // counts as unsupported and the job is still sent, only without a configuration. The
  // configuration has to be set before startAll to be part of the job.
  if (mismatch_mode_none_is_supported(config)) SetJobConfiguration(sequence.get());
  if (!addTestPrintParams(*request, typeName, block)) return PIPS_ERR_GENERAL;

  CMaintenanceBaseFilter filter;
  unsigned int result = sequence->startAll(request.get(), config, &filter);
  unsigned int code = 0;
  // The printer's answer is evaluated only after a successful exchange; with any other result
  // *printerResult stays PM_PRINTER_NO_ANSWER.
  if (result == PIPS_SUCCESS && filter.get(&code) == 0)
    *printerResult = GetPrinterRet(static_cast<int>(code));

  *jobId = strdup(request->getJobId().c_str());
  // The id is handed out whatever startAll returned, so the caller has a string to release even
  // when the result is an error. The early returns above leave *jobId untouched. Running out of
  // memory here replaces the result of the exchange, although the job may already have been sent.
  if (*jobId == nullptr) {
    COMLOG_E(PIPS_ERR_NO_MEMORY, "memory shortage for JobId.");
    result = PIPS_ERR_NO_MEMORY;
  }
  return result;
}

// Matches the strdup in localPmTestPrint; a null id is harmless because free ignores it.
void localPmReleaseJobID(char* jobId) { free(jobId); }

unsigned int GetMaintenanceCapabilityResponse(const tagPipsConfig* config, CResponseFilter* filter) {
  // Null arguments give PIPS_ERR_GENERAL here, not the PIPS_ERR_PARAMETER used by the entry points
  // that check their own arguments.
  if (config == nullptr || filter == nullptr) return PIPS_ERR_GENERAL;
  std::unique_ptr<CSequence> sequence(CSequenceGenerator::generate(QOLTOP_GET_CAPABILITY, nullptr, false));
  std::unique_ptr<CSimpleRequest> request;
  if (sequence) {
    request.reset(new (std::nothrow) CSimpleRequest(PM_SERVICE, QOLTOP_GET_CAPABILITY,
                                                    sequence->getJobDescription(), QOLTSEQ_STEP_START));
  }
  if (!sequence || !request) {
    COMLOG_E(PIPS_ERR_GENERAL, "pSequence[0x%x] pRequest[0x%x]",
             velmora::pipsmaintenance::pointerBits(sequence.get()),
             velmora::pipsmaintenance::pointerBits(request.get()));
    return PIPS_ERR_GENERAL;
  }
  // The caller's filter receives the answer and keeps it after the sequence and request are
  // destroyed on return.
  return sequence->startAll(request.get(), config, filter);
}

bool mismatch_mode_none_is_supported(const tagPipsConfig* config) {
  if (config == nullptr) return false;
  CMaintenanceCapabilityFilter filter;
  // A failed exchange and an unreadable mode list both count as "not supported", so the caller
  // cannot tell them from a printer that lacks the mode.
  if (GetMaintenanceCapabilityResponse(config, &filter) != PIPS_SUCCESS) return false;
  std::string modes;
  if (filter.getMismatchMode(&modes) != PIPS_SUCCESS) return false;
  std::vector<std::string> pieces;
  admbase::split(modes, ',', pieces);
  for (const std::string& piece : pieces) {
    // Compares whole list entries without regard to case: "auto,None" contains the mode, while an
    // entry that merely includes the word, such as "nonexact", does not match.
    if (strcasecmp(piece.c_str(), "none") == 0) return true;
  }
  return false;
}

void SetJobConfiguration(CSequence* sequence) {
  if (sequence == nullptr) return;
  char now[32] = {};
  // If the time cannot be formatted, the buffer is reset to an empty string, so the
  // "qolt:datetime" element is still sent, without a value.
  if (admbase::getQoltLocalTimeString(now, sizeof(now)) == nullptr) now[0] = '\0';
  std::vector<node_t> configuration;
  configuration.emplace_back("qolt:datetime", now);
  configuration.emplace_back("qolt:mismatch_mode", "none");
  configuration.emplace_back("qolt:paper_size_detection", "auto");
  sequence->setJobConf(configuration);
}
