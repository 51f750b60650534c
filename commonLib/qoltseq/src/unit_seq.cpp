// CUnitSeq: the run of a sequence (repeats, pre-check, start/body/end steps) and the sending of
// one request through the transport session.

#include <strings.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <thread>

#include "admbase/admbase.h"
#include "logsink/logsink.h"
#include "picott/picott_mng.h"
#include "picott/pipico_error.h"
#include "qoltseq/sequence.h"

namespace {

// The namespace entry handed with each command; the transport takes non-const texts.
struct NamespaceEntry {
  tagXmlNameSpace entry{};
  // May fail halfway: the destructor frees whichever text was copied, and free accepts the null of
  // the other.
  bool make() {
    entry.pPrefix = strdup(QOLT_NS_VENDOR_PREFIX);
    entry.pUri = strdup(QOLT_NS_VENDOR_URI);
    return entry.pPrefix != nullptr && entry.pUri != nullptr;
  }
  ~NamespaceEntry() {
    free(entry.pPrefix);
    free(entry.pUri);
  }
};

// USB connections count as exclusive unless the caller sets the NOT_EXCLUSIVE option; PreCheck
// picks its mode bit by this.
bool isExclusiveConnection(uint32_t portType) {
  const uint32_t type = portType & PIPS_PORT_TYPE_MASK;
  return (type == PIPS_PORT_USB || type == PIPS_PORT_USB_ALT) && (portType & PIPS_PORTOPT_NOT_EXCLUSIVE) == 0;
}

// Takes the lower half of the entry whose upper half is the repeat budget; 0 when there is no
// extension.
uint16_t extensionValue(const _tagPipsConfig* config) {
  if (config == nullptr || config->extNum < 1 || config->pExt == nullptr) return 0;
  return static_cast<uint16_t>(config->pExt[0].first & 0xFFFF);
}

}  // namespace

// Runs the whole sequence and repeats it after timeouts. If the filter takes the session at the
// end, this object has none left and a second call fails at the null check. The session is
// initialized once, before the loop, and shared by all repeats.
unsigned CUnitSeq::startAll(CRequest* request, const _tagPipsConfig* config, CResponseFilter* filter) {
  const SequenceRepeatPolicy policy = sequenceRepeatPolicy(config);
  if (m_session == nullptr) {
    COMLOG_E(0, "session is null:this sequence may be already used. sequence can not be re-used.");
    return PIPS_ERR_GENERAL;
  }
  if (filter == nullptr) return PIPS_ERR_GENERAL;

  _tagConnectInfo connection{};
  _tagCommRetry retry{}, retry2{};
  const unsigned converted = convertCommConfig(config, &connection, &retry, &retry2);
  if (converted != 0) return converted;

  if (!m_session->Initialize(&connection, config->portType, request ? request->getService() : nullptr,
                             request ? request->getOperationString() : nullptr)) {
    COMLOG_E(0, "Initialize() failed.");
    return PIPS_ERR_GENERAL;
  }

  unsigned result = 0;
  try {
    // Saved before the first run, because fullSequence sets a job id on the request and a repeat
    // must start from the caller's own parameters.
    if (request != nullptr) m_callerJobIds = request->jobIdParams();
    for (unsigned attempt = 0;; ++attempt) {
      result = fullSequence(request, config, filter, attempt);
      // Only timeouts are repeated. attempt counts from 0, so a budget of 2 runs attempts 0, 1 and
      // 2, and the result of the last one is returned even if it is a timeout.
      if (!pipsIsTimeout(result) || attempt >= policy.budget) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(policy.pauseMs));
      COMLOG_D(result, "[[RETRY]] by timeout");
    }
  } catch (const std::bad_alloc&) {
    COMLOG_E(0, "memory shortage in CUnitSeq::startAll.");
    result = PIPS_ERR_NO_MEMORY;
  }

  // The filter takes the session only when it holds answers that came through it.
  if (filter->getSession() == m_session && filter->setOwnerOfSession(true)) m_session = nullptr;
  return result;
}

unsigned CUnitSeq::fullSequence(CRequest* request, const _tagPipsConfig* config, CResponseFilter* filter,
                                unsigned attempt) {
  if (request == nullptr) return PIPS_ERR_GENERAL;
  // Must come before the pre-check and the start request, so that nothing left by the timed-out
  // run enters this one.
  if (attempt > 0) prepareRepeat(request, filter);

  const unsigned precheck = PreCheck(config, request, attempt);
  if (precheck != 0) {
    COMLOG_D(precheck, "PreCheck blocked process.");
    return precheck;
  }

  // The result is held back: the job configuration step below runs first, even after a failed
  // start, and its own failure is only logged.
  const unsigned start = startSequence(request, config, filter, attempt);

  std::string jobId;
  // A job id given in the answer wins over the one the request already carries.
  if (const char* answered = filter->getJobId(); answered != nullptr && answered[0] != '\0') {
    jobId = answered;
  } else {
    jobId = request->getJobId();
  }

  if (setjobconfSequence(config, attempt, jobId.empty() ? nullptr : jobId.c_str(), request->getService()) !=
      0) {
    COMLOG_E(0, "CUnitSeq::fullSequence failed at setjobconf, ignoring.");
  }
  if (start != 0) {
    COMLOG_E(start, "CUnitSeq::fullSequence failed at start-request.");
    return start;
  }
  // Without a job id there is no job to feed or close, so the start request was the whole run.
  if (jobId.empty()) return 0;

  unsigned body;
  // If the id cannot be set, the body is skipped but the job is still ended below.
  if (!request->setJobId(jobId.c_str())) {
    body = PIPS_ERR_GENERAL;
  } else {
    body = bodySequence(request, config, filter, attempt, jobId.c_str());
    if (pipsIsTimeout(body)) {
      // No end request: the whole run is repeated.
      COMLOG_E(body, "CUnitSeq::fullSequence failed at body-request.");
      return body;
    }
  }

  // Sent after a failed body too, unless that was a timeout, so the job is closed. The body's
  // error is then returned in preference to one from the end request.
  const unsigned end = sendEndRequest(request, config, attempt, jobId.c_str());
  if (body != 0) {
    COMLOG_E(body, "CUnitSeq::fullSequence failed at body-request.");
    return body;
  }
  if (end != 0) {
    COMLOG_E(end, "CUnitSeq::fullSequence failed at end-request.");
    return end;
  }
  return 0;
}

// Gives the request a new host job id and puts back the parameters saved by startAll. Freeing the
// old answers matters as well: fullSequence asks the filter for a job id, and one from the
// previous run would be taken for the new job's.
void CUnitSeq::prepareRepeat(CRequest* request, CResponseFilter* filter) {
  request->refreshHostJobId();
  request->restoreJobIdParams(m_callerJobIds);
  filter->freeResponse();
  filter->freeParamSet();
}

unsigned CUnitSeq::sendEndRequest(CRequest* request, const _tagPipsConfig* config, unsigned attempt,
                                  const char* jobId) {
  // A separate request carries the end step with the same service, operation and job description,
  // which leaves the caller's request unchanged.
  std::unique_ptr<CSimpleRequest> end(new (std::nothrow) CSimpleRequest(
      request->getService(), request->getOperation(), m_jobDescription, QOLTSEQ_STEP_END));
  if (end == nullptr) return PIPS_ERR_NO_MEMORY;
  if (!end->setJobId(jobId)) return PIPS_ERR_GENERAL;
  // Answers to the end request go into a filter of their own, so those the caller wants to read
  // are not replaced.
  CResponseFilter discarded;
  return endSequence(end.get(), config, &discarded, attempt);
}

// Asks for the print status and lets the run go on only if it is idle or sleep. It returns 0 to
// proceed, also when the check does not apply, and runs again on each attempt.
unsigned CUnitSeq::PreCheck(const _tagPipsConfig* config, CRequest* request, unsigned attempt) {
  const char* service = request->getService();
  const E_QOLTOP_TYPE type = request->getOperation();
  // A job cancel has to get through while the printer is busy, which the check would prevent. A
  // print status request is exempt unless RETRYFLAG_17 is set.
  if ((strcasecmp(service, "print") == 0 && type == QOLTOP_GET_STATUS &&
       (m_mode & QOLTSEQ_MODE_RETRYFLAG_17) == 0) ||
      (strcasecmp(service, "maintenance") == 0 && type == QOLTOP_CANCEL_JOB)) {
    COMLOG_D(0, "PreCheck through by serv/op: %s/%u", service, static_cast<unsigned>(type));
    return 0;
  }
  if (config != nullptr) {
    const bool exclusive = isExclusiveConnection(config->portType);
    // Exclusive and shared connections have separate mode bits, so the check can be on for one
    // kind and off for the other.
    const uint32_t needed = exclusive ? QOLTSEQ_MODE_PRECHECK_EXCLUSIVE : QOLTSEQ_MODE_PRECHECK_SHARED;
    if ((m_mode & needed) == 0) {
      COMLOG_D(0, "PreCheck through by conntype/mode: %d/%#x", static_cast<int>(config->portType), m_mode);
      return 0;
    }
    if (config->portType & PIPS_PORTOPT_PRECHECK_SKIP) {
      COMLOG_D(0, "PreCheck through by override switch");
      return 0;
    }
  }

  // Room for the 36 characters of a GUID text and its terminator.
  char guid[37] = {};
  admbase::generateGUID(guid, sizeof(guid));
  CSimpleRequest status("print", QOLTOP_GET_STATUS, guid, QOLTSEQ_STEP_START);
  // The mark makes sendRequest leave out the MODE40 retry flag. The request goes straight to
  // sendRequest, not through fullSequence, so it does not trigger another pre-check.
  status.setPreCheck(true);
  CResponseFilter filter;
  const unsigned code = sendRequest(&status, config, &filter, attempt, nullptr, 0);
  if (code != 0) {
    // Either the port option or the mode bit is enough. They forgive only a non-zero code from
    // sendRequest; a non-OK result, a missing status or a busy state below still blocks.
    const bool ignored = (config != nullptr && (config->portType & PIPS_PORTOPT_PRECHECK_FAIL_IGNORED)) ||
                         (m_mode & QOLTSEQ_MODE_PRECHECK_FAIL_IGNORED);
    if (ignored) {
      COMLOG_D(code, "PreCheck failed with code %d, but ignored by mode-setting.", static_cast<int>(code));
      return 0;
    }
    return code;
  }
  // A zero code does not prove an OK answer: sendRequest can also return 0 for an NG without
  // detail or for a silent one-way connection.
  if (filter.getResult() != QOLT_RESULT_OK) {
    COMLOG_E(0, "received non-OK response in PreCheck.");
    return PIPS_ERR_GENERAL;
  }
  const char* state = filter.getValueOf("qolt:status");
  if (state == nullptr) {
    COMLOG_E(0, "status not found in response, in PreCheck.");
    return PIPS_ERR_GENERAL;
  }
  if (strcasecmp(state, "idle") == 0 || strcasecmp(state, "sleep") == 0) return 0;
  COMLOG_D(0, "PreCheck blocks farther process: status=%s", state);
  return PIPS_ERR_BUSY;
}

// The mode bit decides whether the caller also hears of ticks on which no answer has arrived.
PFN_PICOTT_CALLBACK CUnitSeq::responseWaitFunction() const {
  return (m_mode & QOLTSEQ_MODE_WAIT_WITHOUT_ANSWER) ? waitResponseCallback_including_void_read
                                                     : waitResponseCallback;
}

// Entries are packed from the front: if only the second callback is set, it lands in out[0] and
// the count is 1. Slots beyond the count stay unset and must not be read.
unsigned CUnitSeq::startCallbacks(tagPICOTT_CALLBACK_INFO out[2]) const {
  unsigned count = 0;
  if (m_startRespCallback.info != nullptr) {
    out[count++] = {responseWaitFunction(), m_startRespCallback.filter, m_startRespCallback.info,
                    PICOTT_CALLBACK_RESPONSE_WAIT};
  }
  if (m_startExpRespCallback.info != nullptr) {
    // Always the variant that drops ticks without an answer, whatever the mode says.
    out[count++] = {waitResponseCallback, m_startExpRespCallback.filter, m_startExpRespCallback.info,
                    PICOTT_CALLBACK_EXP_RESPONSE_WAIT};
  }
  return count;
}

unsigned CUnitSeq::startSequence(CRequest* request, const _tagPipsConfig* config, CResponseFilter* filter,
                                 unsigned attempt) {
  tagPICOTT_CALLBACK_INFO callbacks[2];
  const unsigned count = startCallbacks(callbacks);
  return sendRequest(request, config, filter, attempt, count ? callbacks : nullptr, count);
}

// The body, end and job configuration steps of this class succeed without sending anything, so its
// plain run consists of the pre-check and the start request.
unsigned CUnitSeq::bodySequence(CRequest*, const _tagPipsConfig*, CResponseFilter*, unsigned, const char*) {
  return 0;
}

unsigned CUnitSeq::endSequence(CRequest*, const _tagPipsConfig*, CResponseFilter*, unsigned) { return 0; }

unsigned CUnitSeq::setjobconfSequence(const _tagPipsConfig*, unsigned, const char*, const char*) { return 0; }

// Sends one request and links the answers to the filter. Zero means the exchange succeeded and the
// request's checker, if there is one, agreed; otherwise the code comes from the conversion, the
// transport, the answer's error detail or the checker.
unsigned CUnitSeq::sendRequest(CRequest* request, const _tagPipsConfig* config, CResponseFilter* filter,
                               unsigned attempt, const tagPICOTT_CALLBACK_INFO* callbacks,
                               unsigned callbackCount) {
  if (filter == nullptr || request == nullptr || m_session == nullptr) return PIPS_ERR_GENERAL;
  _tagConnectInfo connection{};
  _tagCommRetry retry{}, retry2{};
  const unsigned converted = convertCommConfig(config, &connection, &retry, &retry2);
  if (converted != 0) return converted;

  // The lower 16 bits hold the count and the flags are added above them, so stray upper bits from
  // the caller must go first: 0x10003 becomes 3.
  retry2.retryCount &= 0xFFFF;
  if (m_mode & QOLTSEQ_MODE_RETRYFLAG_16) retry2.retryCount |= PICOTT_RETRYFLAG_MODE20;
  if ((m_mode & QOLTSEQ_MODE_RETRYFLAG_17) && !request->isPreCheck()) {
    retry2.retryCount |= PICOTT_RETRYFLAG_MODE40;
  }
  const uint16_t extValue = extensionValue(config);

  // The transport is given a pointer to this entry, so it has to live until SendCommand has
  // returned.
  NamespaceEntry ns;
  if (!ns.make()) return PIPS_ERR_NO_MEMORY;

  const char* operation = request->getOperationString();
  const char* service = request->getService();
  COMLOG_D(0, "[START] %s/%s", operation, service);
  cmdspec_autoptr holder;
  const _tagCmdSpec* command = request->get(&holder);
  if (command == nullptr) return PIPS_ERR_GENERAL;

  _tagCmdSpec* answers = nullptr;
  unsigned answerCount = 0;
  const unsigned code =
      m_session->SendCommand(&connection, &retry, &retry2, attempt, extValue, command, &ns.entry, 1, &answers,
                             &answerCount, callbacks, callbackCount);
  COMLOG_D(code, "[END] %s/%s", operation, service);
  if (code != 0) {
    COMLOG_D(code, "CPicottMng::SendCommand failed.");
    // On this path the filter is never linked to the answers, so they are released here through
    // the session.
    if (answers != nullptr) m_session->FreeCommandResponse(answers, answerCount);
    const unsigned mapped = pipico::errorCodeConvertPicott2Pips(code);
    // A transport code that maps to 0 must not look like success, so it becomes the general error.
    if (mapped != 0) return mapped;
    return PIPS_ERR_GENERAL;
  }

  // Linking comes before the result is judged, so the filter can be read even when an error is
  // returned below. addAuthData needs this to fetch the challenge from a refused request.
  filter->linkResponse(answers, answerCount, m_session);
  switch (filter->getResult()) {
    case QOLT_RESULT_OK: COMLOG_D(0, "[RESULT] OK"); break;
    case QOLT_RESULT_NG: {
      const unsigned detail = filter->getDetailError();
      const char* text = filter->getDetailString();
      COMLOG_D(detail, "[RESULT] NG:%s", text ? text : "");
      if (detail != 0) return detail;
      break;
    }
    case QOLT_RESULT_ABSENT: {
      // Silence is an error only if the session is bidirectional; on a one-way connection no
      // answer can be expected.
      const bool bidi = m_session->IsBidiOn();
      COMLOG_D(0, "[RESULT] no response:%s", bidi ? "unexpected" : "expected");
      if (bidi) return PIPS_ERR_INVALID_RESPONSE;
      break;
    }
    default: COMLOG_D(0, "[RESULT] unknown"); return PIPS_ERR_INVALID_RESPONSE;
  }
  if (CResponseChecker* checker = request->getChecker()) return checker->check(filter, request);
  return 0;
}

// Obtains challenge data and adds the matching authentication data to the caller's request. A
// reduced copy of the request asks for the challenge, and the printer is expected to refuse it
// with NG_NO_DETAIL, the challenge being in that answer. Only the caller's request is then
// changed; the copy is dropped.
unsigned CUnitSeq::addAuthData(CRequest* request, const _tagPipsConfig* config, CResponseFilter* filter,
                               unsigned attempt) {
  if (request == nullptr) return PIPS_ERR_GENERAL;
  std::unique_ptr<CRequest> challenge(request->ThinReplication());
  if (challenge == nullptr) return PIPS_ERR_NO_MEMORY;
  challenge->setStep(QOLTSEQ_STEP_START);
  if (!challenge->addChallengeDataQuery()) {
    COMLOG_E(0, "CUnitSeq failed.");
    return PIPS_ERR_GENERAL;
  }
  tagPICOTT_CALLBACK_INFO callbacks[2];
  const unsigned count = startCallbacks(callbacks);
  const unsigned code =
      sendRequest(challenge.get(), config, filter, attempt, count ? callbacks : nullptr, count);
  // Here the refusal is the good case; other non-zero codes are returned as they are.
  if (code == PIPS_ERR_NG_NO_DETAIL) {
    ParamPairList pairs;
    try {
      filter->retrieveParamSet(&pairs, 0);
    } catch (const std::bad_alloc&) {
      return PIPS_ERR_NO_MEMORY;
    }
    return request->addAuthData(pairs, m_param, m_passwordDecodeLogic);
  }
  if (code == 0) {
    COMLOG_E(0, "CUnitSeq received unexpected response.");
    const char* jobId = filter->getJobId();
    // An accepted query may have opened a job, so it is ended before the error is returned. The id
    // is first copied out of the filter.
    if (jobId != nullptr && jobId[0] != '\0') {
      const std::string id = jobId;
      sendEndRequest(request, config, attempt, id.c_str());
    }
    return PIPS_ERR_GENERAL;
  }
  return code;
}

// ---- CSimpleSeq ----

unsigned CSimpleSeq::addAuthData(CRequest*, const _tagPipsConfig*, CResponseFilter*, unsigned) { return 0; }

// Each start takes two exchanges: the challenge query, then the real request with the
// authentication data. As fullSequence calls this on each attempt, a repeat asks for a new
// challenge. If the first exchange fails, the real request is not sent.
unsigned CSimpleAuthSeq::startSequence(CRequest* request, const _tagPipsConfig* config,
                                       CResponseFilter* filter, unsigned attempt) {
  const unsigned code = CUnitSeq::addAuthData(request, config, filter, attempt);
  if (code != 0) return code;
  return CUnitSeq::startSequence(request, config, filter, attempt);
}
