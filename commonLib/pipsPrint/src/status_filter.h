#pragma once
// Readers of the GetStatus answer, one per item of PPGetStatusInfo. Each fills its part of the
// record and answers 0, 10 (absent), 11 (empty) or a failure code.

#include "simple_element_filter.h"

class CResponsePrintGetStatusFilter : public CSimpleElementFilter {
 public:
  virtual unsigned get_status(tagPPStatusInfo* info) const;
  virtual unsigned get_status_detail_list(tagPPStatusInfo* info) const;
  virtual unsigned get_marker_info(tagPPStatusInfo* info) const;
  virtual unsigned get_current_paper_type(tagPPStatusInfo* info) const;
  virtual unsigned get_inputbin_status(tagPPStatusInfo* info) const;
  virtual unsigned get_current_custom_paper_type(tagPPStatusInfo* info) const;

 private:
  // The items of the first list element `listName`: 10 when the list is absent, blank or has
  // none; 1 when the search failed otherwise.
  unsigned findListItems(const char* listName, const char* itemName, bool logUnknown,
                         std::vector<const tagXmlElemKeyValue*>* items) const;
};
