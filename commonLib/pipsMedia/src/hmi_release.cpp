// Freeing the basic HMI record.

#include "hmi_release.h"

namespace velmora::pipsmedia {

namespace {

bool consistent(const void* array, uint32_t count) { return (array != nullptr) == (count != 0); }

}  // namespace

bool freePrintQualities(printQuality* entries, uint32_t count) {
  if (!consistent(entries, count)) return false;
  for (uint32_t i = 0; i < count; ++i) delete[] entries[i].pOutputIcc;
  delete[] entries;
  return true;
}

bool freePrintPurposes(printPurpose* entries, uint32_t count) {
  if (!consistent(entries, count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    if (!freePrintQualities(entries[i].pQualities, entries[i].qualityCount)) return false;
  }
  delete[] entries;
  return true;
}

bool freeBorderlessPrints(borderlessPrint* entries, uint32_t count) {
  if (!consistent(entries, count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    if (!freePrintPurposes(entries[i].pPurposes, entries[i].purposeCount)) return false;
  }
  delete[] entries;
  return true;
}

bool freePrintColorModes(printColorMode* entries, uint32_t count) {
  if (!consistent(entries, count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    if (!freeBorderlessPrints(entries[i].pBorderless, entries[i].borderlessCount)) return false;
  }
  delete[] entries;
  return true;
}

unsigned releaseHmiData(hmiData* data) {
  if (!data) return 6;
  delete[] data->pFormatVersion;
  delete[] data->pDefaultInputBinId;
  for (uint32_t i = 0; data->ppInputBinIds && i < data->inputBinIdCount; ++i) delete[] data->ppInputBinIds[i];
  delete[] data->ppInputBinIds;
  data->pFormatVersion = data->pDefaultInputBinId = nullptr;
  data->ppInputBinIds = nullptr;
  data->inputBinIdCount = 0;
  if (!freePrintColorModes(data->pPrintColorModes, data->printColorModeCount)) return 8;
  delete data;
  return 0;
}

}  // namespace velmora::pipsmedia
