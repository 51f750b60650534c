// The log entry an outside communication-environment component finds in the executable that
// loaded it (linked into every console-side executable by velmora_link_communenv_hooks).
#include <cstdarg>
#include <cstdio>

#include "PrinterDeviceAccess/PrinterDeviceAccessTrack.h"
#include "device_access_log.h"

void communenv_logging(const char* file, unsigned int line, char level, unsigned int code, const char* format,
                       ...) {
  char message[2048] = {};
  if (format) {
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
  }
  const LoggingInfo info = velmora::printerdeviceaccess::communEnvLoggingInfo();
  gPutLog(level, file ? file : "", line, code, info.appid, "app", "", info.level, info.size, info.mode,
          info.path, "%s", message);
}
