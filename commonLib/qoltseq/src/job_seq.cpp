// Job sequences: start request with the job id answer, job configuration, the body chain and
// the end request.

#include <memory>
#include <new>

#include "logsink/logsink.h"
#include "qoltseq/sequence.h"

// Runs a print job as a chain of steps: open the job, apply its configuration, send the body
// requests, close it. The start step writes the job id from the answer into the caller's request
// and memorises the answer's pairs in the filter. Encrypting sequences then read the start pairs
// from that same filter, so the start step has to come before the body step. Variants with
// authentication add their data before the start step, and those with encryption change the body
// step. A non-zero code ends the step that met it.
unsigned CJobSeq::startSequence(CRequest* request, const _tagPipsConfig* config, CResponseFilter* filter,
                                unsigned attempt) {
  if (config == nullptr || request == nullptr || filter == nullptr) return PIPS_ERR_GENERAL;
  // The start request is a separate object, so the step and start parameters set on it leave the
  // caller's body request unchanged.
  std::unique_ptr<CRequest> start(request->ThinReplication());
  if (start == nullptr) return PIPS_ERR_NO_MEMORY;
  start->setStep(QOLTSEQ_STEP_START);
  start->addParam(m_startParams);

  tagPICOTT_CALLBACK_INFO callbacks[2];
  const unsigned count = startCallbacks(callbacks);
  const unsigned code = sendRequest(start.get(), config, filter, attempt, count ? callbacks : nullptr, count);
  start.reset();
  if (code != 0) return code;

  if (const char* jobId = filter->getJobId(); jobId != nullptr) {
    if (!request->setJobId(jobId)) return PIPS_ERR_GENERAL;
  } else if (request->getBidiSetting() == QOLT_BIDI_ON && request->getJobId().empty()) {
    // The printer opened no job: there is nothing to send the body to.
    COMLOG_E(0, "start response has no qolt:jobID.");
    return PIPS_ERR_INVALID_RESPONSE;
  }
  return filter->memorizeParamSet();
}

unsigned CJobSeq::setjobconfSequence(const _tagPipsConfig* config, unsigned attempt, const char* jobId,
                                     const char* service) {
  // Job configuration is optional: without a job id or any settings the step counts as done, and
  // nothing is sent.
  if (jobId == nullptr || jobId[0] == '\0' || m_jobConf.empty()) return 0;
  if (config == nullptr || service == nullptr) {
    COMLOG_E(0, "pDevInfo and/or pService is NULL.");
    return PIPS_ERR_GENERAL;
  }
  CSimpleRequest request(service, QOLTOP_SET_JOB_CONFIGURATION, m_jobDescription, QOLTSEQ_STEP_BODY);
  if (!request.setJobId(jobId)) {
    COMLOG_E(0, "setJobId failed.");
    return PIPS_ERR_GENERAL;
  }
  if (!request.addParam(m_jobConf)) {
    COMLOG_E(0, "addParam failed.");
    return PIPS_ERR_GENERAL;
  }
  // A filter of its own keeps this answer out of the caller's filter, which holds what the start
  // step memorised.
  CResponseFilter filter;
  const unsigned code = sendRequest(&request, config, &filter, attempt, nullptr, 0);
  if (code != 0) return code;
  // A delivered answer is not enough: NG (1), unknown (2) and absent (3) all end as a general
  // error.
  if (filter.getResult() != QOLT_RESULT_OK) {
    COMLOG_E(0, "received non-OK response in SetJobConfigurationResponse.");
    return PIPS_ERR_GENERAL;
  }
  return 0;
}

unsigned CJobSeq::sendBodyChain(CRequest* request, const _tagPipsConfig* config, CResponseFilter* filter,
                                unsigned attempt, bool encrypt) {
  std::unique_ptr<CDataSizeFilter> sizeFilter(qolt_rules::generateDataSizeFilter());
  if (sizeFilter == nullptr) {
    COMLOG_E(0, "generateDataSizeFilter returned NULL.");
    return PIPS_ERR_GENERAL;
  }
  // The callbacks hold raw pointers to these locals and to the size filter, so they are valid
  // until this method returns. One progress counter serves the whole chain.
  uint32_t dataSize = 0;
  uint32_t progress = 0;
  tagPICOTT_CALLBACK_INFO callbacks[3];
  unsigned count = 0;
  callbacks[count++] = {datasizeResponseCallback, sizeFilter.get(), &dataSize, PICOTT_CALLBACK_DATASIZE};
  // Optional callbacks fill the next free slot: with just a response callback set, slots 0 and 1
  // are used and count is 2.
  if (m_bodySeqCallback.info != nullptr) {
    callbacks[count++] = {senddataProgressCallback, &progress, m_bodySeqCallback.info,
                          PICOTT_CALLBACK_SEND_PROGRESS};
  }
  if (m_bodyRespCallback.info != nullptr) {
    callbacks[count++] = {responseWaitFunction(), m_bodyRespCallback.filter, m_bodyRespCallback.info,
                          PICOTT_CALLBACK_RESPONSE_WAIT};
  }
  if (request == nullptr) return PIPS_ERR_GENERAL;

  ParamPairList startPairs;
  // Read once before the loop, so each chained request is encrypted with the same start pairs.
  if (encrypt) filter->retrieveParamSet(&startPairs, 0);

  for (CRequest* current = request; current != nullptr; current = current->getNext()) {
    if (encrypt) {
      const unsigned code = current->addEncryptedDataParam(current->getJobId().c_str(), startPairs,
                                                           m_encryptDataArgument, m_encryptDataLogic);
      if (code != 0) return code;
    }
    const unsigned code = sendRequest(current, config, filter, attempt, callbacks, count);
    // The first failure stops the chain, and the requests behind it are not sent.
    if (code != 0) return code;
  }
  return 0;
}

unsigned CJobSeq::bodySequence(CRequest* request, const _tagPipsConfig* config, CResponseFilter* filter,
                               unsigned attempt, const char*) {
  return sendBodyChain(request, config, filter, attempt, false);
}

// Sends the request as it comes, setting neither step nor job id. The callback record stays
// unfilled without an end callback, hence the null pointer.
unsigned CJobSeq::endSequence(CRequest* request, const _tagPipsConfig* config, CResponseFilter* filter,
                              unsigned attempt) {
  tagPICOTT_CALLBACK_INFO callback;
  unsigned count = 0;
  if (m_endSeqCallback.info != nullptr) {
    callback = {responseWaitFunction(), m_endSeqCallback.filter, m_endSeqCallback.info,
                PICOTT_CALLBACK_RESPONSE_WAIT};
    count = 1;
  }
  return sendRequest(request, config, filter, attempt, count ? &callback : nullptr, count);
}

// Plain job sequences add no authentication data. The authenticating variants must therefore name
// CUnitSeq::addAuthData explicitly, as an unqualified call would end here and do nothing.
unsigned CJobSeq::addAuthData(CRequest*, const _tagPipsConfig*, CResponseFilter*, unsigned) { return 0; }

unsigned CJobAuthSeq::startSequence(CRequest* request, const _tagPipsConfig* config, CResponseFilter* filter,
                                    unsigned attempt) {
  // A failure here returns before the start request is sent, so no job is opened.
  const unsigned code = CUnitSeq::addAuthData(request, config, filter, attempt);
  if (code != 0) return code;
  return CJobSeq::startSequence(request, config, filter, attempt);
}

unsigned CJobWithEncryptSeq::bodySequence(CRequest* request, const _tagPipsConfig* config,
                                          CResponseFilter* filter, unsigned attempt, const char*) {
  return sendBodyChain(request, config, filter, attempt, true);
}

// Repeats the authenticating start because this class derives from the encrypting branch, from
// which it inherits the encrypted body step.
unsigned CJobAuthWithEncryptSeq::startSequence(CRequest* request, const _tagPipsConfig* config,
                                               CResponseFilter* filter, unsigned attempt) {
  const unsigned code = CUnitSeq::addAuthData(request, config, filter, attempt);
  if (code != 0) return code;
  return CJobSeq::startSequence(request, config, filter, attempt);
}
