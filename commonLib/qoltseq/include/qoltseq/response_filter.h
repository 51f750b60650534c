#pragma once
// Response filters: hold the answers of a command sequence and answer questions about them.
// After a run the filter also owns the transport session, because answers must be released
// through the transport that produced them.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "velmora/qolt_transport.h"

class CPicottMng;

// Results of findNode / findFirstNode.
enum : unsigned {
  QOLT_NODE_FOUND = 30084,
  QOLT_NODE_NOT_FOUND = 43,
  QOLT_NODE_NO_RESPONSE = 7600123,  // no answer linked or referred
};

// getResult() values.
enum : unsigned {
  QOLT_RESULT_OK = 0,
  QOLT_RESULT_NG = 1,
  QOLT_RESULT_UNKNOWN = 2,
  QOLT_RESULT_ABSENT = 3,
};

using ParamPairList = std::vector<std::pair<std::string, std::string>>;
using ReverseNodeMap = std::map<const tagXmlElemKeyValue*, const tagXmlElemKeyValue*>;

class CResponseFilter {
 public:
  CResponseFilter() = default;
  CResponseFilter(const CResponseFilter&) = delete;
  CResponseFilter& operator=(const CResponseFilter&) = delete;
  // Releases the answers through the session, frees the memorised set, destroys an owned session.
  virtual ~CResponseFilter();

  // Extraction hooks for derived filters; the base gives 0.
  virtual unsigned get(std::string* text) const;
  virtual unsigned convert(const char* text) const;

  // "qolt:response": absent 3, "OK" 0, "NG" 1 (any case), anything else 2.
  virtual unsigned getResult() const;
  // Result code of "qolt:response_detail" (15 when there is none).
  virtual unsigned getDetailError() const;
  virtual const char* getDetailString() const;
  virtual const char* getJobId() const;
  // Value of the first element named name (optionally carrying attrName=attrValue), or null.
  virtual const char* getValueOf(const char* name, const char* attrName = nullptr,
                                 const char* attrValue = nullptr) const;
  virtual const char* getDataName() const;  // "qolt:response"

  virtual void freeResponse();
  // Releases the previous answers through their own session, destroys a previously owned other
  // session, then keeps session (not owned) with the new answers.
  virtual void linkResponse(tagCmdSpec* answers, size_t count, CPicottMng* session);
  virtual void unlinkResponse();
  // Ownership needs a session: false (nothing changed) without one.
  virtual bool setOwnerOfSession(bool owner);
  virtual unsigned validate() const;

  virtual void freeParamSet();
  virtual void linkParamSet(ParamPairList* list);  // takes ownership
  virtual unsigned memorizeParamSet();             // top-level pairs of answer 0; 0 or 7
  virtual const ParamPairList* getMemorizedParamSet() const;
  virtual size_t retrieveParamSet(ParamPairList* list, size_t index) const;
  // Application data of all answers in order (malloc; the caller frees); null when size is null
  // or on shortage.
  virtual unsigned char* getJoinedAppData(size_t* size) const;
  // Borrows other's linked answers (other must outlive this filter); null clears.
  virtual const tagCmdSpec* refer(const CResponseFilter* other);

  virtual unsigned findFirstNode(const tagXmlElemKeyValue** out, const char* name,
                                 const char* attrName = nullptr, const char* attrValue = nullptr) const;
  virtual const char* findFirstAttr(const tagXmlElemKeyValue* node, const char* name) const;
  virtual const tagCmdSpec* getResponse(size_t index) const;
  virtual size_t getResponseCount() const;
  virtual unsigned findNode(const tagXmlElemKeyValue* root, const tagXmlElemKeyValue** out, const char* name,
                            const char* attrName = nullptr, const char* attrValue = nullptr) const;
  // Each element node of all answers to its parent element (top-level nodes to null).
  virtual ReverseNodeMap buildReverseNodeMap() const;

  // For tests and derived filters.
  CPicottMng* getSession() const { return m_session; }
  bool isOwnerOfSession() const { return m_ownerOfSession; }

 protected:
  const tagCmdSpec* linkedResponse() const { return m_response; }
  size_t linkedResponseCount() const { return static_cast<size_t>(m_responseCount); }

 private:
  CPicottMng* m_session = nullptr;
  tagCmdSpec* m_response = nullptr;
  uint64_t m_responseCount = 0;
  ParamPairList* m_paramSet = nullptr;
  const tagCmdSpec* m_referred = nullptr;
  uint64_t m_referredCount = 0;
  bool m_ownerOfSession = false;
};

// Reads the data size of a partial answer during a body step.
class CDataSizeFilter : public CResponseFilter {
 public:
  // "qolt:datasize": absent 10, empty 11, else copied into text (when given) and 0.
  unsigned get(std::string* text) const override;
};

namespace qolt_rules {
CDataSizeFilter* generateDataSizeFilter();  // null on shortage; the caller deletes it
}
