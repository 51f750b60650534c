#pragma once
// The settings file "admbase.plist" of the logging bridge.

#include "velmora/applogger.h"

namespace velmora::comlog {

// Applies the "logging" dictionary of the file at path to info. True when the file is missing
// (info unchanged) or usable; false when it is present but unusable (the fields read before the
// fault stay in info). The parsed file is kept while a watch on its folder, or else stat, shows it
// unchanged.
bool readLogInfoWithFile(const char* path, tagAPPLOGGER_INFO_t* info);
// Only the default levels of the same file: "level" into info->defaultLevels. False when the file
// is present but unusable, or its level does not fit.
bool readLogLevelsWithFile(const char* path, tagAPPLOGGER_INFO_t* info);

}  // namespace velmora::comlog
