#pragma once
// Maps of transport codes and key/value reader codes into the result codes of the exports.

#include <cstdint>

// Codes of the key/value readers (CPicottMng readers, CPipicoKeyValueParser users).
enum : unsigned {
  PIPICO_OK = 0,
  PIPICO_E_BUSY = 1,  // not produced by the readers
  PIPICO_E_NO_MEMORY = 2,
  PIPICO_E_OPTIONAL_ABSENT = 3,
  PIPICO_E_REQUIRED_MISSING = 4,  // required key absent or empty, or not a number
  PIPICO_E_PARAMETER = 5,         // bad argument or unknown number type
  PIPICO_E_OPTIONAL_EMPTY = 6,
};

namespace pipico {

// Transport code to result code; known (optional) says whether the code is in the table.
unsigned errorCodeConvertPicott2Pips(unsigned code, bool* known = nullptr);

// Key/value code to result code; known (optional) says whether the code is in the table.
unsigned errorCodeConvertPipico2Pips(unsigned code, bool* known = nullptr);

}  // namespace pipico
