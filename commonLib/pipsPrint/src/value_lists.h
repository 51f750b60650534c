#pragma once
// Building and freeing the list records shared by the status and capability answers.

#include <string>
#include <vector>

#include "velmora/print_status.h"

// A VALUE_LIST of copies of values: 6 without list, 8 without value, 7 out of memory, 11 when the
// first value is empty, else 0. On failure what was built stays in list for releaseValueList.
unsigned generate_VALUE_LIST(const std::vector<std::string>& values, VALUE_LIST* list);

// "first\0second\0\0" in *out (malloc'ed): 1 without out, 7 out of memory, else 0.
unsigned join_strings(const std::string& first, const std::string& second, char** out);

// Frees both texts of each pair and the array.
void releaseElementAttributePair(ELEMENT_ATTRIBUTE_PAIR* pairs, unsigned int count);

// Frees each value and the array; pointer null and count 0 afterwards.
void releaseValueList(VALUE_LIST* list);
