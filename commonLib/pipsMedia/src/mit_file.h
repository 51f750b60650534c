#pragma once
// Reading and writing MIT files: the bodies of the plug-in's MIT exports of the same names (see
// velmora/media_mit.h). The mini-POP reader calls these for the "MIT.bin" of an archive.

#include "velmora/media_mit.h"

namespace velmora::pipsmedia {

int readMitFile(const char* mitPath, const char* mapPath, mitData** record, unsigned long* mask);
int writeMitFile(const char* mitPath, const char* mapPath, const mitData* record, unsigned long* mask);
int releaseMitData(mitData* record);
void releaseMediaNames(sMediaNames* names);

}  // namespace velmora::pipsmedia
