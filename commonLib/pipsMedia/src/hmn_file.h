#pragma once
// Reading and editing HMN files: the bodies of the plug-in's HMN exports of the same names (see
// velmora/media_hmn.h). The mini-POP reader calls these for the "HMN.xml" of an archive.

#include "velmora/media_hmn.h"

namespace velmora::pipsmedia {

int readHmnFile(const char* path, hmnData** data);
int releaseHmnData(hmnData* data);
int writeHmnFile(const char* path, const hmnData* data, unsigned int* flags);
int readHmnFile2(const char* path, hmnData2** data);
int releaseHmnData2(hmnData2* data);
int readMediaNames(const char* path, sMediaNames** names);
void releaseMediaNameList(sMediaNames* names);
int modifyMediaNames(const char* path, const sMediaNames* names);
uint32_t getLanguageId(const char* code);
bool getMediaName(const hmnData* data, unsigned int flag, char** name);

}  // namespace velmora::pipsmedia
