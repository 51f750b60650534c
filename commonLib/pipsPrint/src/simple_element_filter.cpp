/*
 * Looks up elements in the received answers and hands their texts to the caller as pairs or as
 * split values. The pair look-up by name gathers elements from the first answer and passes them to
 * element_attribute_pairs, which can also be called directly with elements found elsewhere. The
 * two split methods share firstText for the search and admbase::split for the cutting, and differ
 * in whether they fill a VALUE_LIST or a vector. The methods are const and keep no state between
 * calls, but they need the answers to be in the filter already.
 */
#include "simple_element_filter.h"

#include <cstdlib>
#include <new>

#include "value_lists.h"

namespace {

// The single attribute of node when it is named attribute (exact comparison), else null.
const tagXmlElemKeyValue* soleAttributeNamed(const tagXmlElemKeyValue* node, const char* attribute) {
  // An element with two attributes is turned down even if one of them has the right name.
  if (!node || node->attrNum != 1 || !node->pAttrs) return nullptr;
  const tagXmlElemKeyValue* attr = &node->pAttrs[0];
  if (!attr->pName || std::strcmp(attr->pName, attribute) != 0) return nullptr;
  return attr;
}

}  // namespace

unsigned CSimpleElementFilter::get_element_attribute_1pair(const char* element, const char* attribute,
                                                           ELEMENT_ATTRIBUTE_PAIR** pairs,
                                                           unsigned int& count, bool strict) const {
  if (!element || !attribute || !pairs) return 1;
  return element_attribute_pairs(CPicottMng::GetXmlElemKeyValueList(getResponse(0), element), element,
                                 attribute, pairs, count, strict);
}

unsigned CSimpleElementFilter::element_attribute_pairs(const std::vector<const tagXmlElemKeyValue*>& elements,
                                                       const char* element, const char* attribute,
                                                       ELEMENT_ATTRIBUTE_PAIR** pairs, unsigned int& count,
                                                       bool strict) const {
  if (!element || !attribute || !pairs) return 1;
  std::vector<const tagXmlElemKeyValue*> kept;
  for (const tagXmlElemKeyValue* node : elements) {
    if (soleAttributeNamed(node, attribute)) kept.push_back(node);
  }
  // From here on count is valid on every return, but *pairs is left untouched by the returns of 10
  // and 8.
  count = 0;
  COMLOG_D(0, "element %s : attribute %s pair num = %u", element, attribute,
           static_cast<unsigned>(kept.size()));
  if (kept.empty()) return 10;
  if (kept.size() > UINT32_MAX) return 8;

  // The trailing () zeroes the array, so pairs not yet filled hold null pointers.
  ELEMENT_ATTRIBUTE_PAIR* array = new (std::nothrow) ELEMENT_ATTRIBUTE_PAIR[kept.size()]();
  if (!array) {
    *pairs = nullptr;
    COMLOG_E(7, "fail memory allocation");
    return 7;
  }
  *pairs = array;
  // Array and full count reach the caller before the texts are copied, so after a return in the
  // loop the caller still holds the list and has to release it.
  count = static_cast<unsigned int>(kept.size());

  bool empty = false;
  for (unsigned int i = 0; i < count; ++i) {
    const tagXmlElemKeyValue* node = kept[i];
    const tagXmlElemKeyValue* attr = soleAttributeNamed(node, attribute);
    const char* texts[2] = {velmora::pipsprint::nodeText(node), velmora::pipsprint::nodeText(attr)};
    char** targets[2] = {&array[i].pElement, &array[i].pAttribute};
    for (int k = 0; k < 2; ++k) {
      // An element with no text and the attribute value "tray1" stays listed as a pair and turns
      // the final result into 11.
      if (texts[k][0] == '\0') empty = true;
      unsigned r = velmora::pipsprint::copyText(texts[k], targets[k]);
      // Running out of memory ends the reading even without strict.
      if (r == 7) return 7;
      if (r != 0 && strict) return r;
    }
    COMLOG_D(0, "(%u)%s = %s", i, element, array[i].pElement ? array[i].pElement : "");
    COMLOG_D(0, "(%u)%s = %s", i, attribute, array[i].pAttribute ? array[i].pAttribute : "");
  }
  return empty ? 11 : 0;
}

// Returns 6 for a null list but 1 for a null element or a null separator, and in these cases, as
// when the element is absent, list is not touched.
unsigned CSimpleElementFilter::get_separated_value(const char* element, char separator,
                                                   VALUE_LIST* list) const {
  if (!list) return 6;
  if (!element || separator == '\0') return 1;
  const char* text = velmora::pipsprint::firstText(*this, element);
  if (!text) {
    COMLOG_D(10, "%s = not found", element);
    return 10;
  }
  COMLOG_D(0, "%s = %s", element, text);
  std::vector<std::string> values;
  admbase::split(text, separator, values);
  return generate_VALUE_LIST(values, list);
}

// values is emptied before the other checks, so no old content survives a failure.
unsigned CSimpleElementFilter::get_csv_value(const char* element, const char* attrName, const char* attrValue,
                                             char separator, std::vector<std::string>* values) const {
  if (!values) return 1;
  values->clear();
  if (!element) return 1;
  const char* text = velmora::pipsprint::firstText(*this, element, attrName, attrValue);
  if (!text) return 10;
  admbase::split(text, separator, *values);
  // The element was there but the split produced nothing, which is told apart from the 10 of an
  // absent element.
  return values->empty() ? 8 : 0;
}
