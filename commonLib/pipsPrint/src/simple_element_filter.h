#pragma once
// Response filter base of the status and capability answers: element/attribute pairs,
// separated values and comma-separated values of the linked answer.

#include <string>
#include <vector>

#include "print_common.h"

class CSimpleElementFilter : public CResponseFilter {
 public:
  // Every element `element` carrying exactly one attribute, named `attribute`, as pairs. 10 when
  // none, 11 when some text was empty (the pair stays listed), 7 out of memory. With strict any
  // failed copy ends the reading; otherwise it is passed over.
  virtual unsigned get_element_attribute_1pair(const char* element, const char* attribute,
                                               ELEMENT_ATTRIBUTE_PAIR** pairs, unsigned int& count,
                                               bool strict) const;

  // The same of the elements given, those of the name `element` found already.
  unsigned element_attribute_pairs(const std::vector<const tagXmlElemKeyValue*>& elements,
                                   const char* element, const char* attribute, ELEMENT_ATTRIBUTE_PAIR** pairs,
                                   unsigned int& count, bool strict) const;

  // Text of the first `element` split at separator into list (10 when absent).
  virtual unsigned get_separated_value(const char* element, char separator, VALUE_LIST* list) const;

  // Text of the first `element` (whose attribute attrName has attrValue, when given) split at
  // separator into values (10 when absent).
  virtual unsigned get_csv_value(const char* element, const char* attrName, const char* attrValue,
                                 char separator, std::vector<std::string>* values) const;
};
