#pragma once
// Reading and writing HMI files: the bodies of the plug-in's HMI exports of the same names (see
// velmora/media_hmi.h). The mini-POP reader calls these for the "HMI<n>.xml" of an archive.

#include "velmora/media_hmi.h"

namespace velmora::pipsmedia {

unsigned readHmiFile(const char* path, hmiData** data);
unsigned releaseHmiData(hmiData* data);
unsigned writeHmiFile(const char* path, const hmiData* data);
unsigned convertHmiMediumCategory(const char* text, unsigned char* category);
unsigned readHmiFileEx(const char* path, tagHMI_DATA_EX** data);
unsigned releaseHmiDataEx(tagHMI_DATA_EX* data);
unsigned readDefaultPrintQuality(const char* path, unsigned int colorMode, unsigned int borderless,
                                 unsigned int purpose, unsigned int* quality);

}  // namespace velmora::pipsmedia
