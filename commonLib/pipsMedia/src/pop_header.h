#pragma once
// The POP header file inside the media plug-in: the internal entry points the exports forward to.

#include "velmora/media_pop_header.h"

int localReadPopHeaderFile(const char* path, popHeader** header);
int localReleasePopHeaderData(popHeader* header);
int localWritePopHeaderFile(const char* path, const popHeader* header);
