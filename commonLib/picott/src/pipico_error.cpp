/*
 * Translates two families of transport error codes into the codes used above them by indexing
 * fixed tables. A code past the end of its table is logged and answered with 1, which is also a
 * regular table value, so only the optional known flag tells the two apart.
 */
#include "picott/pipico_error.h"

#include <iterator>

#include "logsink/logsink.h"

namespace pipico {

unsigned errorCodeConvertPicott2Pips(unsigned code, bool* known) {
  static constexpr unsigned kMap[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 27, 30, 32, 36};
  const bool inTable = code < std::size(kMap);
  if (known) *known = inTable;
  // Code 9 gives 12, and 14 is the first code outside the table.
  if (inTable) return kMap[code];
  COMLOG_E(code, "Illegal picottErrorCode. [%d]", static_cast<int>(code));
  return 1;
}

unsigned errorCodeConvertPipico2Pips(unsigned code, bool* known) {
  static constexpr unsigned kMap[] = {0, 2, 7, 10, 8, 6, 11};
  const bool inTable = code < std::size(kMap);
  if (known) *known = inTable;
  if (inTable) return kMap[code];
  COMLOG_E(code, "Illegal pipicoErrorCode. [%d]", static_cast<int>(code));
  return 1;
}

}  // namespace pipico
