/*
 * Collects parameters, payload and job id of one operation and fills a command record from them.
 * Added parameters go through qolt_rules, which keeps them in tag order. CSimpleRequest::get then
 * copies the names, has setParamSet allocate the parameter array and lends the payload pointer.
 * cmdspec_autoptr frees that array but not the payload, so the request must outlive the use of the
 * record. Requests can be chained, in which case an appended one takes over the job id of its
 * predecessor.
 */
#include "qoltseq/request.h"

#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "logsink/logsink.h"
#include "qoltseq/qolt_rules.h"

namespace {

constexpr uint32_t kHostJobIdRange = 100000000;  // eight decimal digits

// Pads with zeros to eight digits, so 4711 becomes "00004711".
std::string hostJobIdText(uint32_t id) {
  char text[16];
  snprintf(text, sizeof(text), "%08u", id);
  return text;
}

// Works on a partly converted array too, since its remaining elements are still zero from calloc.
// Resetting both fields keeps a second call from freeing twice.
void releaseParamSet(_tagCmdSpec* record) {
  if (record->pParamSet != nullptr) {
    for (uint32_t i = 0; i < record->paramSetNum; ++i) {
      cleanup_XmlElemKeyValue(&record->pParamSet[i]);
    }
    free(record->pParamSet);
  }
  record->pParamSet = nullptr;
  record->paramSetNum = 0;
}

}  // namespace

// ---- cmdspec_autoptr ----

cmdspec_autoptr::cmdspec_autoptr() : m_spec{} {}

cmdspec_autoptr::~cmdspec_autoptr() { release(); }

void cmdspec_autoptr::release() {
  m_spec.pAppData = nullptr;  // lent by the request
  m_spec.appDataSize = 0;
  releaseParamSet(&m_spec);
}

// Frees the former parameters before zeroing, so one holder can serve several get calls; what the
// previous record pointed to is gone afterwards.
_tagCmdSpec* cmdspec_autoptr::subst() {
  release();
  m_spec = _tagCmdSpec{};
  return &m_spec;
}

// ---- CRequest ----

CRequest::CRequest(const char* service, E_QOLTOP_TYPE operation, const char* jobDescription,
                   E_QOLTSEQ_STEP step)
    : m_service(service ? service : ""),
      m_operation(operation),
      m_step(step),
      m_jobDescription(jobDescription) {
  if (jobDescription != nullptr && jobDescription[0] != '\0') {
    node_t description("qolt:job_description", jobDescription);
    description.setCData(true);
    CRequest::addParam(description);
  }
}

CRequest::~CRequest() { free(m_appData); }

// The returned record lives inside holder and is valid until holder is reused or destroyed.
const _tagCmdSpec* CRequest::get(cmdspec_autoptr* holder) {
  if (holder == nullptr) return nullptr;
  return get(holder->subst());
}

const char* CRequest::getOperationString() const { return qoltOperationString(m_operation, m_step); }

const char* CRequest::getService() const { return m_service.c_str(); }

bool CRequest::addParam(const char* name, const char* value) {
  if (name == nullptr) return false;
  try {
    return addParam(node_t(name, value));
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Replaces parameters of the same name, whereas addParamAllowSameKey keeps them next to the new
// one.
bool CRequest::addParam(const node_t& node) { return qolt_rules::add_node(&m_params, node, true, false); }

bool CRequest::addParam(const std::vector<node_t>& list) {
  for (const node_t& node : list) addParam(node);
  return !list.empty();
}

bool CRequest::addParamAllowSameKey(const node_t& node) {
  return qolt_rules::add_node(&m_params, node, true, true);
}

bool CRequest::addAuthParam(const node_t& node) {
  return qolt_rules::add_node(&m_authParams, node, true, false);
}

// Takes a private copy. The old buffer is freed first, so data must not point into it, and a
// failed allocation leaves the request without payload. Null or size 0 just clears the payload and
// counts as success.
bool CRequest::copyAppData(const unsigned char* data, uint32_t size) {
  free(m_appData);
  m_appData = nullptr;
  m_appDataSize = 0;
  if (data == nullptr || size == 0) return true;
  m_appData = static_cast<unsigned char*>(malloc(size));
  if (m_appData == nullptr) {
    COMLOG_E(size, "copyAppData failed : no memory.");
    return false;
  }
  memcpy(m_appData, data, size);
  m_appDataSize = size;
  return true;
}

bool CRequest::setAppDataPath(const char* path, uint32_t chunkSize) {
  try {
    m_appDataPath = path ? path : "";
  } catch (const std::bad_alloc&) {
    COMLOG_E(0, "setAppDataPath failed : no memory.");
    return false;
  }
  // A chunk size of 0 is raised to 1, so the stored value is at least 1.
  m_appDataChunkSize = chunkSize == 0 ? 1 : chunkSize;
  return true;
}

// Walks to the end of the chain and gives the new request the job id of the last one, drawing an
// id if none exists yet. The request must not already be in this chain, or the walk would never
// end.
void CRequest::addTail(CRequest* request) {
  CRequest* last = this;
  while (last->getNext() != nullptr) last = last->getNext();
  last->m_next = request;
  if (request != nullptr) request->m_hostJobId = last->hostJobId();
}

unsigned CRequest::addAuthData(const std::vector<std::pair<std::string, std::string>>&, const char*,
                               PasswordDecodeLogic) {
  return 0;
}

bool CRequest::addChallengeDataQuery() { return true; }

bool CRequest::setJobId(const char* jobId) {
  if (jobId == nullptr || jobId[0] == '\0') return false;
  return addParam("qolt:jobID", jobId);
}

// An explicit qolt:jobID parameter wins over the generated id, which is used only for
// QOLT_BIDI_HOST_JOBID operations. Other operations yield an empty string.
std::string CRequest::getJobId() const {
  const size_t index = findParam("qolt:jobID");
  if (index < m_params.size()) return m_params[index].getValue();
  if (getBidiSetting() == QOLT_BIDI_HOST_JOBID) return hostJobIdText(hostJobId());
  return std::string();
}

std::vector<node_t> CRequest::jobIdParams() const {
  std::vector<node_t> ids;
  for (const node_t& param : m_params)
    if (param.getName() == "qolt:jobID") ids.push_back(param);
  return ids;
}

// Counterpart of jobIdParams: drops the current ids and puts the saved ones back. Same keys are
// allowed because the snapshot can hold several.
void CRequest::restoreJobIdParams(const std::vector<node_t>& saved) {
  std::erase_if(m_params, [](const node_t& param) { return param.getName() == "qolt:jobID"; });
  for (const node_t& id : saved) qolt_rules::add_node(&m_params, id, true, true);
}

void CRequest::refreshHostJobId() {
  // Makes sure an id has been drawn, so that the increment starts from a real id and not from 0.
  // From 12345677 the loop skips the reserved 12345678 and stops at 12345679.
  hostJobId();
  do {
    ++m_hostJobId;
  } while (!validJobId(m_hostJobId));
}

void CRequest::setStep(E_QOLTSEQ_STEP step) { m_step = step; }
E_QOLTOP_TYPE CRequest::getOperation() const { return m_operation; }
CRequest* CRequest::getNext() const { return m_next; }
void CRequest::setPreCheck(bool preCheck) { m_preCheck = preCheck; }
bool CRequest::isPreCheck() const { return m_preCheck; }
void CRequest::setChecker(CResponseChecker* checker) { m_checker = checker; }
CResponseChecker* CRequest::getChecker() const { return m_checker; }

unsigned CRequest::addEncryptedDataParam(const char*, const std::vector<std::pair<std::string, std::string>>&,
                                         const char*, EncryptDataLogic) {
  return 0;
}

const char* CRequest::getFormat() const { return ""; }

// Returns 0 on success, 1 for a null record and 7 when memory runs short. The old array pointer is
// overwritten without being freed, so the record must not own one.
unsigned CRequest::setParamSet(_tagCmdSpec* record) const {
  if (record == nullptr) return 1;
  record->pParamSet = nullptr;
  record->paramSetNum = 0;
  try {
    // Works on a copy, so that the parameters added for this step do not pile up in the request.
    std::vector<node_t> params = m_params;
    const uint32_t bidi = getBidiSetting();
    // Bidi and authentication parameters are sent in the start step only, and replace parameters
    // of the same name.
    if (m_step == QOLTSEQ_STEP_START) {
      if (bidi == QOLT_BIDI_ON) qolt_rules::add_node(&params, node_t("qolt:bidi", "1"), true, false);
      if (bidi == QOLT_BIDI_HOST_JOBID) {
        qolt_rules::add_node(&params, node_t("qolt:bidi", "0"), true, false);
      }
      for (const node_t& auth : m_authParams) qolt_rules::add_node(&params, auth, true, false);
    }
    if (bidi == QOLT_BIDI_HOST_JOBID) {
      // Without the replace flag, an id given through setJobId stays and the refusal is ignored on
      // purpose.
      qolt_rules::add_node(&params, node_t("qolt:jobID", hostJobIdText(hostJobId()).c_str()), false, false);
    }
    if (params.empty()) return 0;
    if (params.size() > UINT32_MAX) return 7;
    auto* array = static_cast<tagXmlElemKeyValue*>(calloc(params.size(), sizeof(tagXmlElemKeyValue)));
    if (array == nullptr) return 7;
    // Stored in the record before it is filled, so that releaseParamSet can reach it if an element
    // fails.
    record->pParamSet = array;
    record->paramSetNum = static_cast<uint32_t>(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
      if (XmlElemKeyValue_from(params[i], &array[i]) == nullptr) {
        releaseParamSet(record);
        return 7;
      }
    }
    return 0;
  } catch (const std::bad_alloc&) {
    releaseParamSet(record);
    return 7;
  }
}

uint32_t CRequest::getBidiSetting() const { return qoltBidiSetting(m_operation); }

// Returns the list size when nothing matches, so callers must compare the result with
// m_params.size() before indexing.
size_t CRequest::findParam(const char* name) const {
  if (name == nullptr) return m_params.size();
  for (size_t i = 0; i < m_params.size(); ++i) {
    if (m_params[i].getName() == name) return i;
  }
  return m_params.size();
}

void CRequest::initializeHostJobId() { m_hostJobId = drawHostJobId(); }

uint32_t CRequest::drawHostJobId() const {
  uint32_t id = 0;
  // Draws from 0 to 99999999 and repeats for ids up to 100 and for the reserved one.
  do {
    id = arc4random_uniform(kHostJobIdRange);
  } while (!validJobId(id));
  return id;
}

uint32_t CRequest::hostJobId() const {
  // Zero can mark "not drawn yet" because validJobId rejects it. Keeping the id lets all steps of
  // a job send the same one.
  if (m_hostJobId == 0) m_hostJobId = drawHostJobId();
  return m_hostJobId;
}

bool CRequest::validJobId(uint32_t id) const { return id > 100 && id != RESERVED_JOBIDS[0]; }

// ---- CSimpleRequest ----

CRequest* CSimpleRequest::ThinReplication() const {
  // Carries over service, operation, description, step and job id; other parameters,
  // authentication data and payload stay behind.
  try {
    auto* copy =
        new (std::nothrow) CSimpleRequest(getService(), getOperation(), getJobDescription(), getStep());
    if (copy == nullptr) return nullptr;
    const std::string jobId = getJobId();
    // For host-id operations this is the generated id. It becomes an explicit parameter of the
    // copy, so both requests name the same job.
    if (!jobId.empty()) copy->setJobId(jobId.c_str());
    return copy;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

_tagCmdSpec* CSimpleRequest::get(_tagCmdSpec* record) {
  if (record == nullptr) return nullptr;
  const char* operation = getOperationString();
  const char* service = getService();
  // A name as long as its field is refused because the terminator would not fit; the strcpy calls
  // below depend on this check.
  if (strnlen(service, sizeof(record->service)) >= sizeof(record->service) ||
      strnlen(operation, sizeof(record->operation)) >= sizeof(record->operation)) {
    COMLOG_E(0, "failed to copy service-type in request command.");
    return nullptr;
  }
  strcpy(record->service, service);
  strcpy(record->operation, operation);
  if (setParamSet(record) != 0) {
    COMLOG_E(0, "failed to set param-set in request command.");
    return nullptr;
  }
  // Lent, not copied: the buffer still belongs to the request.
  record->pAppData = const_cast<unsigned char*>(appData());
  record->appDataSize = appDataSize();
  record->appDataPath[0] = '\0';
  record->appDataChunkSize = 0;
  if (!appDataPath().empty()) {
    if (appDataPath().size() >= sizeof(record->appDataPath)) {
      COMLOG_E(0, "failed to copy AppDataPath in request command.");
      // The parameter array is already allocated here, and a null result gives the caller no
      // record to release it through.
      releaseParamSet(record);
      record->pAppData = nullptr;
      record->appDataSize = 0;
      return nullptr;
    }
    memcpy(record->appDataPath, appDataPath().c_str(), appDataPath().size() + 1);
    record->appDataChunkSize = appDataChunkSize();
  }
  return record;
}
