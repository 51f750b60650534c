/*
 * Builds and frees the C-style lists and text pairs that the answer records carry. Texts are
 * allocated with the malloc family and arrays with new[], and the two release functions undo
 * exactly that pairing. A list is zeroed before it is filled, so a build that stops halfway can
 * still be released.
 */
#include "value_lists.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "print_common.h"

unsigned generate_VALUE_LIST(const std::vector<std::string>& values, VALUE_LIST* list) {
  if (!list) return 6;
  if (values.empty()) return 8;
  if (values.size() > UINT32_MAX) return 8;
  char** array = new (std::nothrow) char*[values.size()]();
  if (!array) {
    list->ppValue = nullptr;
    COMLOG_E(7, "fail memory allocation");
    return 7;
  }
  list->ppValue = array;
  list->num = static_cast<uint32_t>(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    unsigned r = velmora::pipsprint::copyText(values[i].c_str(), &array[i]);
    if (r != 0) return r;
  }
  return values.front().empty() ? 11 : 0;
}

unsigned join_strings(const std::string& first, const std::string& second, char** out) {
  if (!out) return 1;
  // The 3 covers the terminator of each text and the closing one. "ab" and "c" take 2 + 1 + 3 = 6
  // bytes: a, b, 0, c, 0, 0.
  const size_t size = first.size() + second.size() + 3;
  char* text = static_cast<char*>(std::calloc(size, 1));
  if (!text) {
    COMLOG_E(7, "memory shortage.");
    return 7;
  }
  std::memcpy(text, first.data(), first.size());
  std::memcpy(text + first.size() + 1, second.data(), second.size());
  *out = text;
  return 0;
}

void releaseElementAttributePair(ELEMENT_ATTRIBUTE_PAIR* pairs, unsigned int count) {
  if (!pairs) return;
  for (unsigned int i = 0; i < count; ++i) {
    std::free(pairs[i].pElement);
    std::free(pairs[i].pAttribute);
  }
  delete[] pairs;
}

void releaseValueList(VALUE_LIST* list) {
  if (!list) return;
  if (list->ppValue) {
    for (uint32_t i = 0; i < list->num; ++i) std::free(list->ppValue[i]);
    delete[] list->ppValue;
  }
  list->ppValue = nullptr;
  list->num = 0;
}
