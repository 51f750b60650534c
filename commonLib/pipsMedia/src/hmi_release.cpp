// Freeing the basic HMI record.

#include "hmi_release.h"

namespace velmora::pipsmedia {

namespace {

// Tears down a tree of new[] arrays from the leaves up. A freeContents overload releases what one
// entry owns, and freeEntries applies it across an array before deleting the array, so the two
// call each other through the exported functions, one level deeper each time. A false result stops
// the walk and travels back up to releaseHmiData, which returns it as 8.
bool freeContents(const printQuality& entry) {
  delete[] entry.pOutputIcc;
  return true;
}
bool freeContents(const printPurpose& entry) {
  return freePrintQualities(entry.pQualities, entry.qualityCount);
}
bool freeContents(const borderlessPrint& entry) {
  return freePrintPurposes(entry.pPurposes, entry.purposeCount);
}
bool freeContents(const printColorMode& entry) {
  return freeBorderlessPrints(entry.pBorderless, entry.borderlessCount);
}

template <class Entry>
bool freeEntries(Entry* entries, uint32_t count) {
  // Null with count 0 passes and ends in a harmless delete[] of null; null with count 3, or an
  // array with count 0, is refused before its entries are touched.
  if ((entries != nullptr) != (count != 0)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    if (!freeContents(entries[i])) return false;
  }
  delete[] entries;
  return true;
}

}  // namespace

bool freePrintQualities(printQuality* entries, uint32_t count) { return freeEntries(entries, count); }
bool freePrintPurposes(printPurpose* entries, uint32_t count) { return freeEntries(entries, count); }
bool freeBorderlessPrints(borderlessPrint* entries, uint32_t count) { return freeEntries(entries, count); }
bool freePrintColorModes(printColorMode* entries, uint32_t count) { return freeEntries(entries, count); }

unsigned releaseHmiData(hmiData* data) {
  if (!data) return 6;
  delete[] data->pFormatVersion;
  delete[] data->pDefaultInputBinId;
  // Unlike the tree below, a null list with a nonzero count is simply skipped.
  for (uint32_t i = 0; data->ppInputBinIds && i < data->inputBinIdCount; ++i) delete[] data->ppInputBinIds[i];
  delete[] data->ppInputBinIds;
  // The record outlives a return of 8, so its freed members must not dangle.
  data->pFormatVersion = data->pDefaultInputBinId = nullptr;
  data->ppInputBinIds = nullptr;
  data->inputBinIdCount = 0;
  if (!freePrintColorModes(data->pPrintColorModes, data->printColorModeCount)) return 8;
  delete data;
  return 0;
}

}  // namespace velmora::pipsmedia
