/*
 * Reads results, job ids, parameters and payload out of command answers. linkResponse takes over
 * answers together with the session that has to free them, while refer only borrows those of
 * another filter; getResponse and getResponseCount hide the difference from the reading methods. A
 * value lookup runs from getValueOf through findFirstNode to findNode, which searches below one
 * parameter. Returned values and nodes point into the answers, so they become invalid once these
 * are freed.
 */
#include "qoltseq/response_filter.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "logsink/logsink.h"
#include "picott/picott_mng.h"
#include "picott/pipico_parser.h"
#include "velmora/pips_config.h"

namespace {

struct DetailRow {
  const char* text;
  unsigned code;
};

// Searched from the top, ignoring case, and the first match counts. The empty text in the first
// row catches a detail element that is present but has no value.
constexpr DetailRow kDetailMap[] = {
    {"", PIPS_ERR_NG_NO_DETAIL},
    {"ParameterError", PIPS_ERR_NG_PARAMETER},
    {"NotSupportService", PIPS_ERR_NG_NOT_SUPPORTED},
    {"NotSupportOperation", PIPS_ERR_NG_NOT_SUPPORTED},
    {"NotStart", PIPS_ERR_GENERAL},
    {"IllegalJobID", PIPS_ERR_NG_ILLEGAL_JOBID},
    {"IllegalOperation", PIPS_ERR_GENERAL},
    {"AuthenticationError", PIPS_ERR_NG_AUTHENTICATION},
    {"AuthenticationSettingRequired", PIPS_ERR_NG_AUTHENTICATION_REQUIRED},
    {"OutOfRange", PIPS_ERR_NG_OUT_OF_RANGE},
    {"Suspended", PIPS_ERR_NG_SUSPENDED},
    {"DeviceUseOtherJob", PIPS_ERR_NG_DEVICE_USE_OTHER_JOB},
    {"AlreadyStart", PIPS_ERR_GENERAL},
    {"Wakeup", PIPS_ERR_NG_WAKEUP},
    {"Suspended", PIPS_ERR_NG_SUSPENDED},
    {"Initializing", PIPS_ERR_NG_INITIALIZING},
    {"ShuttingDown", PIPS_ERR_NG_SHUTTING_DOWN},
};

}  // namespace

CResponseFilter::~CResponseFilter() {
  // Must come before the session is deleted, because the answers are freed through it. Referred
  // answers are not touched, as they belong to the other filter.
  freeResponse();
  freeParamSet();
  if (m_ownerOfSession) delete m_session;
  m_session = nullptr;
}

unsigned CResponseFilter::get(std::string*) const { return 0; }
unsigned CResponseFilter::convert(const char*) const { return 0; }
unsigned CResponseFilter::validate() const { return 0; }

unsigned CResponseFilter::getResult() const {
  // Always "qolt:response": derived filters may give findNode another default data name.
  const char* response = getValueOf("qolt:response");
  // Absent means no such element was found; an element with text other than OK or NG gives
  // QOLT_RESULT_UNKNOWN.
  if (response == nullptr) return QOLT_RESULT_ABSENT;
  if (strcasecmp(response, "OK") == 0) return QOLT_RESULT_OK;
  if (strcasecmp(response, "NG") == 0) return QOLT_RESULT_NG;
  return QOLT_RESULT_UNKNOWN;
}

// A missing and an empty detail both give PIPS_ERR_NG_NO_DETAIL, "outofrange" gives
// PIPS_ERR_NG_OUT_OF_RANGE, and a text outside the table gives PIPS_ERR_GENERAL.
unsigned CResponseFilter::getDetailError() const {
  const char* detail = getDetailString();
  if (detail == nullptr) return PIPS_ERR_NG_NO_DETAIL;
  for (const DetailRow& row : kDetailMap) {
    if (strcasecmp(detail, row.text) == 0) return row.code;
  }
  return PIPS_ERR_GENERAL;
}

const char* CResponseFilter::getDetailString() const { return getValueOf("qolt:response_detail"); }
const char* CResponseFilter::getJobId() const { return getValueOf("qolt:jobID"); }

const char* CResponseFilter::getValueOf(const char* name, const char* attrName, const char* attrValue) const {
  const tagXmlElemKeyValue* node = nullptr;
  if (findFirstNode(&node, name, attrName, attrValue) != QOLT_NODE_FOUND || node == nullptr) {
    return nullptr;
  }
  // An element without a value yields an empty string, so that null keeps the meaning "not found".
  return node->pValue != nullptr ? node->pValue : "";
}

const char* CResponseFilter::getDataName() const { return "qolt:response"; }

void CResponseFilter::freeResponse() {
  if (m_session != nullptr && m_response != nullptr) {
    m_session->FreeCommandResponse(m_response, static_cast<unsigned>(m_responseCount));
  }
  m_response = nullptr;
  m_responseCount = 0;
}

// Takes over the answers. Linking the same session again keeps its ownership, but a different one
// starts unowned and needs a new setOwnerOfSession call.
void CResponseFilter::linkResponse(tagCmdSpec* answers, size_t count, CPicottMng* session) {
  // The old answers go back through the transport they came from, before that session can be
  // destroyed.
  freeResponse();
  if (m_ownerOfSession && m_session != nullptr && m_session != session) {
    delete m_session;
    m_ownerOfSession = false;
  }
  m_session = session;
  if (m_session == nullptr) m_ownerOfSession = false;
  m_response = answers;
  m_responseCount = count;
}

// With an owned session, answers and session are both destroyed. Otherwise the pointers to the
// answers are merely dropped, so whoever linked them remains responsible for freeing them.
void CResponseFilter::unlinkResponse() {
  if (m_ownerOfSession) {
    // Answers linked while owning came from this session; release them before closing it.
    freeResponse();
    delete m_session;
    m_session = nullptr;
    m_ownerOfSession = false;
  }
  m_response = nullptr;
  m_responseCount = 0;
}

bool CResponseFilter::setOwnerOfSession(bool owner) {
  // Ownership needs a session to delete, so it is refused while none is linked.
  if (owner && m_session == nullptr) return false;
  m_ownerOfSession = owner;
  return true;
}

void CResponseFilter::freeParamSet() {
  delete m_paramSet;
  m_paramSet = nullptr;
}

void CResponseFilter::linkParamSet(ParamPairList* list) {
  // Linking the same list again must not reach freeParamSet, which would delete the list that is
  // about to be kept.
  if (list == m_paramSet) return;
  freeParamSet();
  m_paramSet = list;
}

// Snapshots the parameters of the first answer only. The new list replaces the old one after it is
// complete, so a memory shortage leaves the earlier snapshot in place.
unsigned CResponseFilter::memorizeParamSet() {
  auto* list = new (std::nothrow) ParamPairList();
  if (list == nullptr) return PIPS_ERR_NO_MEMORY;
  try {
    retrieveParamSet(list, 0);
  } catch (const std::bad_alloc&) {
    delete list;
    return PIPS_ERR_NO_MEMORY;
  }
  linkParamSet(list);
  return 0;
}

const ParamPairList* CResponseFilter::getMemorizedParamSet() const { return m_paramSet; }

// Appends top-level names and values without clearing the list first; children and attributes are
// not visited. The result is the number of pairs added.
size_t CResponseFilter::retrieveParamSet(ParamPairList* list, size_t index) const {
  if (list == nullptr || index >= getResponseCount()) return 0;
  const tagCmdSpec* answer = getResponse(index);
  if (answer == nullptr || answer->pParamSet == nullptr) return 0;
  for (uint32_t i = 0; i < answer->paramSetNum; ++i) {
    const tagXmlElemKeyValue& node = answer->pParamSet[i];
    list->emplace_back(node.pName ? node.pName : "", node.pValue ? node.pValue : "");
  }
  return answer->paramSetNum;
}

// Sums the sizes first, then copies the blocks in answer order: blocks of 300 and 200 bytes give
// 500, with the second at offset 300. The caller releases the result with free.
unsigned char* CResponseFilter::getJoinedAppData(size_t* size) const {
  if (size == nullptr) return nullptr;
  *size = 0;
  const size_t count = getResponseCount();
  size_t total = 0;
  for (size_t i = 0; i < count; ++i) {
    const tagCmdSpec* answer = getResponse(i);
    if (answer->pAppData != nullptr) total += answer->appDataSize;
  }
  auto* joined = static_cast<unsigned char*>(malloc(total));
  // malloc may return null for 0 bytes, so null is an error only if there was something to copy.
  if (joined == nullptr && total > 0) {
    COMLOG_E(0, "memory shortage in CResponseFilter::getJoinedAppData.");
    return nullptr;
  }
  size_t offset = 0;
  for (size_t i = 0; i < count; ++i) {
    const tagCmdSpec* answer = getResponse(i);
    if (answer->pAppData == nullptr || answer->appDataSize == 0) continue;
    memcpy(joined + offset, answer->pAppData, answer->appDataSize);
    offset += answer->appDataSize;
  }
  *size = total;
  return joined;
}

// Borrows just the answers linked to the other filter, which must keep them for as long as this
// filter reads them. Null ends the reference.
const tagCmdSpec* CResponseFilter::refer(const CResponseFilter* other) {
  m_referred = other ? other->m_response : nullptr;
  m_referredCount = other ? other->m_responseCount : 0;
  return m_referred;
}

const tagCmdSpec* CResponseFilter::getResponse(size_t index) const {
  if (m_response != nullptr && index < m_responseCount) return &m_response[index];
  if (m_referred != nullptr && index < m_referredCount) return &m_referred[index];
  return nullptr;
}

// Linked answers take precedence over referred ones; the two counts are not added up.
size_t CResponseFilter::getResponseCount() const {
  if (m_response != nullptr) return static_cast<size_t>(m_responseCount);
  if (m_referred != nullptr) return static_cast<size_t>(m_referredCount);
  return 0;
}

// Without attribute arguments the first element of that name wins. With both, the element must
// also carry the attribute with exactly that value; only one of the two finds nothing. A null name
// stands for getDataName(), and out is written only on success.
unsigned CResponseFilter::findNode(const tagXmlElemKeyValue* root, const tagXmlElemKeyValue** out,
                                   const char* name, const char* attrName, const char* attrValue) const {
  if (root == nullptr) return QOLT_NODE_NOT_FOUND;
  if (name == nullptr) name = getDataName();
  if (attrName == nullptr && attrValue == nullptr) {
    const tagXmlElemKeyValue* first = CPipicoKeyValueParser::GetFirstElement(root, name);
    if (first == nullptr) return QOLT_NODE_NOT_FOUND;
    if (out != nullptr) *out = first;
    return QOLT_NODE_FOUND;
  }
  if (attrName == nullptr || attrValue == nullptr) return QOLT_NODE_NOT_FOUND;
  const XmlNodeList candidates = CPipicoKeyValueParser::GetElement(root, name);
  for (const tagXmlElemKeyValue* candidate : candidates) {
    for (const tagXmlElemKeyValue* attr : CPipicoKeyValueParser::GetAttribute(candidate, attrName)) {
      if (attr->pValue != nullptr && strcmp(attr->pValue, attrValue) == 0) {
        if (out != nullptr) *out = candidate;
        return QOLT_NODE_FOUND;
      }
    }
  }
  return QOLT_NODE_NOT_FOUND;
}

unsigned CResponseFilter::findFirstNode(const tagXmlElemKeyValue** out, const char* name,
                                        const char* attrName, const char* attrValue) const {
  // Tested separately, so that callers can tell a missing response from a missing element.
  if (getResponse(0) == nullptr) return QOLT_NODE_NO_RESPONSE;
  const size_t count = getResponseCount();
  if (count == 0) return QOLT_NODE_NOT_FOUND;
  for (size_t i = 0; i < count; ++i) {
    const tagCmdSpec* answer = getResponse(i);
    if (answer->pParamSet == nullptr) continue;
    for (uint32_t j = 0; j < answer->paramSetNum; ++j) {
      // Answers and their parameters are tried in order, so the first match of the earliest answer
      // wins.
      if (findNode(&answer->pParamSet[j], out, name, attrName, attrValue) == QOLT_NODE_FOUND) {
        return QOLT_NODE_FOUND;
      }
    }
  }
  return QOLT_NODE_NOT_FOUND;
}

const char* CResponseFilter::findFirstAttr(const tagXmlElemKeyValue* node, const char* name) const {
  const tagXmlElemKeyValue* attr = CPipicoKeyValueParser::GetFirstAttribute(node, name);
  // Null covers both a missing attribute and one without a value.
  return attr != nullptr ? attr->pValue : nullptr;
}

// Maps each node to its parent, since the records only point downwards. A top-level parameter A
// with child B gives A to null and B to A, so a null parent marks the top level. The keys are
// addresses inside the answers and lose their meaning when those are freed.
ReverseNodeMap CResponseFilter::buildReverseNodeMap() const {
  ReverseNodeMap parents;
  std::vector<const tagXmlElemKeyValue*> pending;
  const size_t count = getResponseCount();
  for (size_t i = 0; i < count; ++i) {
    const tagCmdSpec* answer = getResponse(i);
    if (answer->pParamSet == nullptr) continue;
    for (uint32_t j = 0; j < answer->paramSetNum; ++j) {
      parents[&answer->pParamSet[j]] = nullptr;
      pending.push_back(&answer->pParamSet[j]);
    }
  }
  // An explicit stack replaces recursion, so deep nesting does not use up the call stack.
  while (!pending.empty()) {
    const tagXmlElemKeyValue* node = pending.back();
    pending.pop_back();
    if (node->pChildren == nullptr) continue;
    for (uint32_t k = 0; k < node->childNum; ++k) {
      parents[&node->pChildren[k]] = node;
      pending.push_back(&node->pChildren[k]);
    }
  }
  return parents;
}

// ---- CDataSizeFilter ----

unsigned CDataSizeFilter::get(std::string* text) const {
  // Missing and empty sizes get separate error codes and leave text unchanged. The size is passed
  // on as text without checking that it is a number; a null text merely tests for its presence.
  const char* size = getValueOf("qolt:datasize");
  if (size == nullptr) return PIPS_ERR_NOT_FOUND;
  if (size[0] == '\0') return PIPS_ERR_EMPTY_VALUE;
  if (text != nullptr) {
    try {
      *text = size;
    } catch (const std::bad_alloc&) {
      return PIPS_ERR_NO_MEMORY;
    }
  }
  return 0;
}

namespace qolt_rules {
// The caller owns the filter; null means memory ran out.
CDataSizeFilter* generateDataSizeFilter() { return new (std::nothrow) CDataSizeFilter(); }
}  // namespace qolt_rules
