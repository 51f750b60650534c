#pragma once
// The known HMN languages: their exported table rows and the hmnData slot each one fills.

#include <cstddef>

#include "velmora/media_hmn.h"

namespace velmora::pipsmedia {

// The row of a language code (ignoring ASCII case); -1 when the code is not known.
int hmnLanguageRow(const char* code);
// The row of a language flag; -1 for anything but one of the 22 flags.
int hmnLanguageRowOfFlag(uint64_t flag);

// The name slot of a row (rows of hmnLanguageTable). The record is packed: slots are copied.
char* hmnSlot(const hmnData* data, int row);
void setHmnSlot(hmnData* data, int row, char* name);

}  // namespace velmora::pipsmedia
