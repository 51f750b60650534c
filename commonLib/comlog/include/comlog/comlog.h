#pragma once
// The plug-ins' one log entry. Records go to the logger plug-in beside the calling plug-in,
// switched by "admbase.plist" in the application's resources and by the environment variable
// VELMORA_KQ_ADMTOOLS_COMLIB_LOGGING. Logging never fails its caller.

#include <cstddef>

void logging(const char* file, unsigned line, char level, unsigned code, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// Level getter handed to the logger: element 0 of the environment variable. Non-zero when the
// variable is set and its level letters fitted into buf. Returns int, the width the logger's
// level-getter pointer is typed with.
int get_runtime_loglevel(char* buf, size_t size);

#define COMLOG_D(code, ...) logging(__FILE__, __LINE__, 'd', (code), __VA_ARGS__)
#define COMLOG_E(code, ...) logging(__FILE__, __LINE__, 'e', (code), __VA_ARGS__)
#define COMLOG_I(code, ...) logging(__FILE__, __LINE__, 'i', (code), __VA_ARGS__)
