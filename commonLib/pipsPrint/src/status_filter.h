#pragma once
// Readers of the GetStatus answer, one per item of PPGetStatusInfo. Each fills its part of the
// record and answers 0, 10 (absent), 11 (empty) or a failure code.

#include "simple_element_filter.h"

// The elements the item readers start from, found in one walk of the answers.
struct StatusNodes {
  bool answered = false;  // an answer is linked or referred
  // The first element of each name across the answers, as findFirstNode finds it; null if absent.
  const tagXmlElemKeyValue* status = nullptr;
  const tagXmlElemKeyValue* detailList = nullptr;
  const tagXmlElemKeyValue* markerInfo = nullptr;
  const tagXmlElemKeyValue* inputbinStatus = nullptr;
  // Every paper type and custom paper type element of the first answer, in order.
  std::vector<const tagXmlElemKeyValue*> paperTypes, customPaperTypes;
};

class CResponsePrintGetStatusFilter : public CSimpleElementFilter {
 public:
  // The elements of the requested items (PP_GET_STATUS_* flags); nothing is found when memory
  // runs out on the way (logged).
  StatusNodes findStatusNodes(unsigned int requested) const;

  virtual unsigned get_status(const StatusNodes& nodes, tagPPStatusInfo* info) const;
  virtual unsigned get_status_detail_list(const StatusNodes& nodes, tagPPStatusInfo* info) const;
  virtual unsigned get_marker_info(const StatusNodes& nodes, tagPPStatusInfo* info) const;
  virtual unsigned get_current_paper_type(const StatusNodes& nodes, tagPPStatusInfo* info) const;
  virtual unsigned get_inputbin_status(const StatusNodes& nodes, tagPPStatusInfo* info) const;
  virtual unsigned get_current_custom_paper_type(const StatusNodes& nodes, tagPPStatusInfo* info) const;

 private:
  // The items `itemName` of list, the first list element `listName`: 10 when the list is absent,
  // blank or has none; 1 without an answer.
  static unsigned findListItems(const StatusNodes& nodes, const tagXmlElemKeyValue* list,
                                const char* listName, const char* itemName, bool logUnknown,
                                std::vector<const tagXmlElemKeyValue*>* items);
};
