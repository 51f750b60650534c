// Test-print job status (with the fallback to a "print" GetStatus) and cancel.

#include <memory>
#include <new>

#include "job_filters.h"
#include "local_api.h"

namespace {

// Job status of an internal status code.
unsigned int jobStatusOf(unsigned int internal) {
  // PM_INTERNAL_NOT_LISTED has no case of its own: a job found in neither the progress nor the
  // completion entries is reported as PM_JOB_UNKNOWN through the default.
  switch (internal) {
    case PM_INTERNAL_PROCESSING: return PM_JOB_PROCESSING;
    case PM_INTERNAL_STOPPED: return PM_JOB_STOPPED;
    case PM_INTERNAL_CANCELING: return PM_JOB_CANCELING;
    case PM_INTERNAL_BUSYING: return PM_JOB_BUSYING;
    case PM_INTERNAL_SUCCESS: return PM_JOB_SUCCESS;
    case PM_INTERNAL_ERROR: return PM_JOB_ERROR;
    case PM_INTERNAL_CANCELLED: return PM_JOB_CANCELLED;
    case PM_INTERNAL_WARNING: return PM_JOB_WARNING;
    case PM_INTERNAL_ILLEGAL_WORD: return PM_JOB_ILLEGAL_WORD;
    default: return PM_JOB_UNKNOWN;
  }
}

// A sequence and its request, or a logged failure.
struct Exchange {
  // Both objects are owned here and either may be null, so callers check the two before use.
  // Assigning an empty Exchange destroys them early.
  std::unique_ptr<CSequence> sequence;
  std::unique_ptr<CSimpleRequest> request;
};

// The request takes its job description from the sequence, so it is built second and only when the
// sequence exists. Nothing is logged here; a null member signals the failure and the caller writes
// the log line.
Exchange makeExchange(const char* service, E_QOLTOP_TYPE op) {
  Exchange e;
  e.sequence.reset(CSequenceGenerator::generate(op, nullptr, false));
  if (e.sequence) {
    e.request.reset(new (std::nothrow)
                        CSimpleRequest(service, op, e.sequence->getJobDescription(), QOLTSEQ_STEP_START));
  }
  return e;
}

// The same question asked of the print service, for printers that answer a busy maintenance
// service with result 2.
unsigned int askPrintService(const tagPipsConfig* config, CMaintenanceProgAndCompFilter& filter) {
  // Failures have their own codes here: no sequence gives PIPS_ERR_BUSY and no request
  // PIPS_ERR_NO_MEMORY, where the maintenance path answers PIPS_ERR_GENERAL for both.
  std::unique_ptr<CSequence> sequence(CSequenceGenerator::generate(QOLTOP_GET_STATUS, nullptr, false));
  if (!sequence) {
    COMLOG_E(PIPS_ERR_BUSY, "CSequenceGenerator::generate() failed.");
    return PIPS_ERR_BUSY;
  }
  // No job id is added to this request. Picking the job out of the answer is left to the filter,
  // which compares the jobID attribute.
  std::unique_ptr<CSimpleRequest> request(new (std::nothrow) CSimpleRequest(
      "print", QOLTOP_GET_STATUS, sequence->getJobDescription(), QOLTSEQ_STEP_START));
  if (!request) {
    COMLOG_E(PIPS_ERR_NO_MEMORY, "new CSimpleRequest() failed.");
    return PIPS_ERR_NO_MEMORY;
  }
  // The flag is added to the existing mode bits and has to be set before startAll, which runs the
  // exchange.
  sequence->setMode(sequence->getMode() | QOLTSEQ_MODE_RETRYFLAG_16);
  const unsigned int result = sequence->startAll(request.get(), config, &filter);
  if (result != PIPS_SUCCESS) COMLOG_E(result, "startAll() failed.");
  return result;
}

}  // namespace

unsigned int localPmGetJobExecStatus(const tagPipsConfig* config, const char* jobId, unsigned int* status,
                                     unsigned int* printerResult) {
  // Arguments are checked before the outputs are preset, so a PIPS_ERR_PARAMETER return leaves
  // both outputs as the caller had them. Later failures leave them at PM_JOB_UNKNOWN and
  // PM_PRINTER_NO_ANSWER.
  if (config == nullptr || jobId == nullptr || status == nullptr || printerResult == nullptr) {
    return PIPS_ERR_PARAMETER;
  }
  *status = PM_JOB_UNKNOWN;
  *printerResult = PM_PRINTER_NO_ANSWER;
  Exchange exchange = makeExchange(PM_SERVICE, QOLTOP_GET_STATUS);
  if (!exchange.sequence || !exchange.request) {
    COMLOG_E(PIPS_ERR_GENERAL, "pSequence[0x%x] pRequest[0x%x]",
             velmora::pipsmaintenance::pointerBits(exchange.sequence.get()),
             velmora::pipsmaintenance::pointerBits(exchange.request.get()));
    return PIPS_ERR_GENERAL;
  }
  // Asks for the progress entry and the completion entry of the same job in one request, since the
  // caller cannot know whether the job is still running. The filter later prefers the progress
  // entry.
  node_t listed("qolt:jobinfo", "");
  listed.addAttr("jobID", jobId);
  node_t completed("qolt:jobcompletion_info", "");
  completed.addAttr("jobID", jobId);
  if (!exchange.request->addParam(listed) || !exchange.request->addParam(completed)) {
    COMLOG_E(PIPS_ERR_GENERAL, "addParam failed. [%s][%s][%s]", "qolt:jobID", "jobID", jobId);
    return PIPS_ERR_GENERAL;
  }

  CMaintenanceProgAndCompFilter filter;
  unsigned int result = exchange.sequence->startAll(exchange.request.get(), config, &filter);
  if (result == PIPS_ERR_BUSY) {
    // The first connection is closed before the second is opened (a USB port takes one).
    exchange = Exchange{};
    // The same filter object is passed on, so the evaluation below works the same way whichever
    // service answered.
    result = askPrintService(config, filter);
    if (result != PIPS_SUCCESS) return result;
  } else if (result != PIPS_SUCCESS) {
    return result;
  }

  unsigned int code = 0;
  unsigned int internal = PM_INTERNAL_ILLEGAL_WORD;
  // Example: an "OK" answer listing the job as "processing" gives code 0 and internal 20, hence
  // printer result 0 and PM_JOB_PROCESSING. With code 16 the printer result becomes 16 and the
  // status stays PM_JOB_UNKNOWN. An unreadable answer changes neither preset, and the function
  // still returns PIPS_SUCCESS because the exchange itself worked.
  if (filter.get(*jobId, &code, &internal) == 0) {
    *printerResult = GetPrinterRet(static_cast<int>(code));
    if (code == PM_QOLT_OK) *status = jobStatusOf(internal);
  }
  return PIPS_SUCCESS;
}

unsigned int localPmCancelJob(const tagPipsConfig* config, const char* jobId, unsigned int* printerResult) {
  if (jobId == nullptr || config == nullptr || printerResult == nullptr) return PIPS_ERR_PARAMETER;
  *printerResult = PM_PRINTER_NO_ANSWER;
  Exchange exchange = makeExchange(PM_SERVICE, QOLTOP_CANCEL_JOB);
  if (!exchange.sequence || !exchange.request) {
    COMLOG_E(PIPS_ERR_GENERAL, "pSequence[0x%x] pRequest[0x%x]",
             velmora::pipsmaintenance::pointerBits(exchange.sequence.get()),
             velmora::pipsmaintenance::pointerBits(exchange.request.get()));
    return PIPS_ERR_GENERAL;
  }
  // The id travels as the text of a "qolt:jobID" parameter here, not as an attribute as in the
  // status request.
  if (!exchange.request->addParam("qolt:jobID", jobId)) {
    COMLOG_E(PIPS_ERR_GENERAL, "addParam failed. P1[%s] P2[%s]", "qolt:jobID", jobId);
    return PIPS_ERR_GENERAL;
  }
  CMaintenanceBaseFilter filter;
  const unsigned int result = exchange.sequence->startAll(exchange.request.get(), config, &filter);
  // Besides success, the result codes 15 to 23 also mean that the printer answered, so the reason
  // for a refused cancel is still read from the filter. The function returns the exchange's own
  // result either way; the printer's reason goes only into *printerResult.
  if (IsPrinterAccessSuccess(result)) {
    unsigned int code = 0;
    if (filter.get(&code) == 0) *printerResult = GetPrinterRet(static_cast<int>(code));
  }
  return result;
}
