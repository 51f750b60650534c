// The language table and the slots of the one-name-per-language record.

#include "hmn_languages.h"

#include <strings.h>

#include <cstring>

// Maps language codes and flags to rows, and rows to the name pointers inside an hmnData record.
// The row number links the two tables: entry n here and entry n of kSlotOffsets must describe the
// same language, so a change to one needs the same change in the other. Flags are single bits, 1
// shifted left by the row, so a set of languages fits in one integer.
extern "C" MEDIA_API const hmnLanguage hmnLanguageTable[HMN_LANGUAGE_COUNT] = {
    {"JP", 0x1},     {"EN", 0x2},     {"FR", 0x4},      {"DE", 0x8},      {"IT", 0x10},    {"ES", 0x20},
    {"PT", 0x40},    {"NL", 0x80},    {"DA", 0x100},    {"NO", 0x200},    {"SV", 0x400},   {"FI", 0x800},
    {"PL", 0x1000},  {"CS", 0x2000},  {"RU", 0x4000},   {"TR", 0x8000},   {"AR", 0x10000}, {"SC", 0x20000},
    {"TC", 0x40000}, {"KO", 0x80000}, {"TH", 0x100000}, {"ID", 0x200000},
};

namespace velmora::pipsmedia {

namespace {

// The slot offset of each table row, in table order.
constexpr size_t kSlotOffsets[HMN_LANGUAGE_COUNT] = {
    offsetof(hmnData, name_jp), offsetof(hmnData, name_en), offsetof(hmnData, name_fr),
    offsetof(hmnData, name_de), offsetof(hmnData, name_it), offsetof(hmnData, name_es),
    offsetof(hmnData, name_pt), offsetof(hmnData, name_nl), offsetof(hmnData, name_da),
    offsetof(hmnData, name_no), offsetof(hmnData, name_sv), offsetof(hmnData, name_fi),
    offsetof(hmnData, name_pl), offsetof(hmnData, name_cs), offsetof(hmnData, name_ru),
    offsetof(hmnData, name_tr), offsetof(hmnData, name_ar), offsetof(hmnData, name_sc),
    offsetof(hmnData, name_tc), offsetof(hmnData, name_ko), offsetof(hmnData, name_th),
    offsetof(hmnData, name_id),
};

}  // namespace

int hmnLanguageRow(const char* code) {
  if (!code) return -1;
  for (int row = 0; row < HMN_LANGUAGE_COUNT; ++row) {
    if (strcasecmp(hmnLanguageTable[row].code, code) == 0) return row;
  }
  return -1;
}

int hmnLanguageRowOfFlag(uint64_t flag) {
  // Compares for equality, not by bit: 0x4 gives row 2, while the combination 0x6 gives -1.
  for (int row = 0; row < HMN_LANGUAGE_COUNT; ++row) {
    if (hmnLanguageTable[row].flag == flag) return row;
  }
  return -1;
}

char* hmnSlot(const hmnData* data, int row) {
  char* name = nullptr;
  // A packed member may be misaligned for a pointer, so its bytes are copied. The row is not
  // checked here; callers must rule out -1 first.
  std::memcpy(&name, reinterpret_cast<const unsigned char*>(data) + kSlotOffsets[row], sizeof name);
  return name;
}

void setHmnSlot(hmnData* data, int row, char* name) {
  // The old pointer is overwritten without being freed, so an owned name has to be deleted
  // beforehand, as SetMediaName does.
  std::memcpy(reinterpret_cast<unsigned char*>(data) + kSlotOffsets[row], &name, sizeof name);
}

}  // namespace velmora::pipsmedia
