// Look-ups in the operation table.

#include <cstring>

#include "qoltapi/qoltapi.h"

E_QOLTOP_TYPE findOperationType(const char* bodyName, unsigned kind) {
  if (!bodyName) return QOLTOP_NONE;
  for (const QOLT_OP_STRING& row : QOLT_OP_STRINGS) {
    const char* body = row.names[QOLTSEQ_STEP_BODY];
    if (!body || std::strcmp(body, bodyName) != 0) continue;
    if (kind == 0 ? row.isDefault != 0 : row.kind == kind) return row.type;
  }
  return QOLTOP_NONE;
}

unsigned RepresentativeOperationStep(E_QOLTOP_TYPE type) {
  // Type 0 is row 0; the others are looked up in the rows after it, the closing row excluded.
  const QOLT_OP_STRING* row = nullptr;
  if (type == QOLT_OP_STRINGS[0].type) {
    row = &QOLT_OP_STRINGS[0];
  } else {
    for (unsigned i = 1; i + 1 < QOLT_OP_STRINGS_COUNT; ++i) {
      if (QOLT_OP_STRINGS[i].type == type) {
        row = &QOLT_OP_STRINGS[i];
        break;
      }
    }
  }
  if (!row) return 2;
  const char* start = row->names[QOLTSEQ_STEP_START];
  return start && (std::strcmp(start, "StartJob") == 0 || std::strcmp(start, "StartResource") == 0) ? 1 : 0;
}
