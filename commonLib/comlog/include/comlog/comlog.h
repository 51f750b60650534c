#pragma once
// The logging bridge (implementation of logsink/logsink.h): records go to the logger plug-in
// beside the calling plug-in, switched by "admbase.plist" in the application's resources and by
// the environment variable VELMORA_KQ_ADMTOOLS_COMLIB_LOGGING.

#include <cstddef>

#include "logsink/logsink.h"

// Level getter handed to the logger: element 0 of the environment variable. Non-zero when the
// variable is set and its level letters fitted into buf. Returns int, the width the logger's
// level-getter pointer is typed with.
int get_runtime_loglevel(char* buf, size_t size);
