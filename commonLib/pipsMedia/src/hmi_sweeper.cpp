// Releasing the extended HMI record, level by level.

#include "hmi_sweeper.h"

#include <cstdlib>

// Empties an extended record depth first: children are released while the array holding them still
// exists, then the array is freed and its pointer and count are reset. Control runs from the
// record through colour modes, borderless entries and purposes to quality and string lists.
// Because the steps are virtual calls, a subclass can replace one level and still be reached from
// the top. Resetting members makes a second call on the same record harmless.
void CHmiSweeper::ReleaseHmiDataEx(tagHMI_DATA_EX* data) {
  if (!data) return;
  std::free(data->pFormatVersion);
  std::free(data->pMediumCategory);
  data->pFormatVersion = data->pMediumCategory = nullptr;
  ReleaseStringList(&data->inputBinIds);
  ReleaseStringList(&data->unsupportedPaperSizes);
  ReleaseStringList(&data->recommendedPaperSizes25mm);
  ReleaseStringList(&data->blackInkTypes);
  for (uint32_t i = 0; data->pPrintColorModes && i < data->printColorModeCount; ++i) {
    ReleasePrintColorModeEx(&data->pPrintColorModes[i]);
  }
  std::free(data->pPrintColorModes);
  data->pPrintColorModes = nullptr;
  data->printColorModeCount = 0;
}

void CHmiSweeper::ReleasePrintColorModeEx(tagPRINT_COLOR_MODE_EX* entry) {
  if (!entry) return;
  // The pointer test covers an entry whose count is set but whose array is null; nothing is
  // indexed then.
  for (uint32_t i = 0; entry->pEntries && i < entry->count; ++i)
    ReleaseBorderlessPrintEx(&entry->pEntries[i]);
  std::free(entry->pEntries);
  entry->pEntries = nullptr;
  entry->count = 0;
}

void CHmiSweeper::ReleaseBorderlessPrintEx(tagBORDERLESS_PRINT_EX* entry) {
  if (!entry) return;
  for (uint32_t i = 0; entry->pEntries && i < entry->count; ++i) ReleasePrintPurposeEx(&entry->pEntries[i]);
  std::free(entry->pEntries);
  entry->pEntries = nullptr;
  entry->count = 0;
}

// The lists are embedded in the purpose, so only their contents are freed; the purpose itself goes
// with its parent's array.
void CHmiSweeper::ReleasePrintPurposeEx(tagPRINT_PURPOSE_EX* entry) {
  if (!entry) return;
  ReleaseStringList(&entry->cartridges);
  ReleaseStringList(&entry->duplexPrint);
  ReleaseStringList(&entry->appPostcardMedia);
  ReleaseStringList(&entry->hagakiAutoDuplexMode);
  ReleasePrintQualityList(&entry->rgb);
  ReleasePrintQualityList(&entry->cmyk4DLut);
  ReleasePrintQualityList(&entry->cmyk1DLut);
  ReleasePrintQualityList(&entry->index);
}

void CHmiSweeper::ReleasePrintQualityList(tagPM_PRINTQUALITY_LIST* list) {
  if (!list) return;
  for (uint32_t i = 0; list->pEntries && i < list->count; ++i) ReleasePrintQualityEx(&list->pEntries[i]);
  std::free(list->pEntries);
  list->pEntries = nullptr;
  list->count = 0;
}

void CHmiSweeper::ReleasePrintQualityEx(tagPRINT_QUALITY_EX* entry) {
  if (!entry) return;
  // Entries sit by value in the list's array, so only the two texts are freed here.
  std::free(entry->pOutputIcc);
  std::free(entry->pAppFilterId);
  entry->pOutputIcc = entry->pAppFilterId = nullptr;
}

void CHmiSweeper::ReleaseStringList(tagPM_STRING_LIST* list) {
  if (!list) return;
  for (uint32_t i = 0; list->ppStrings && i < list->count; ++i) std::free(list->ppStrings[i]);
  std::free(list->ppStrings);
  list->ppStrings = nullptr;
  // Cleared with the array, since it would otherwise point into freed memory.
  list->pDefault = nullptr;
  list->count = 0;
}
