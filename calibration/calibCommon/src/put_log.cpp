// The calibration applications' own gPutLog: the console modules compiled into them log through
// the calibration logger, their errors under the running application's module.
#include <Logger/LogEntry.h>
#include <calibCtrl/error.h>
#include <calibCtrl/logger.h>
#include <platform/utf8.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "calibCommon/string_categories.h"

using velmora::calibctrl::CLogger;

void gPutLog(char level, const char* file, unsigned long line, uint32_t code, const char* /*moduleName*/,
             const char* /*component*/, const char* /*detail*/, const char* /*levelText*/,
             uint32_t /*rotateSize*/, uint32_t /*rotateMode*/, const char* /*logFolder*/, const char* format,
             ...) {
  if (!format) return;
  char buffer[1024];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (length < 0) return;
  std::string text(buffer);
  // A cut at 1023 bytes may end inside a character: that character goes, not the whole text.
  for (int dropped = 0; dropped < 3 && !text.empty() && !velmora::platform::isUtf8(text); ++dropped)
    text.pop_back();
  text = velmora::calibcommon::stringTValue(text);
  const int sourceLine = static_cast<int>(line);
  CLogger& logger = CLogger::sharedLogger();
  const CError::UserInfo userInfo{{"errorCode", std::to_string(code)}};
  switch (level) {
    case velmora::logger::kDebug: logger.debug(file, sourceLine, &userInfo, text); break;
    case velmora::logger::kError:
      logger.errorGeneral(file, sourceLine,
                          CError(CError::getApplicationModule(), CError::kCategoryDefault, text, &userInfo));
      break;
    case velmora::logger::kInfo: logger.infoGeneral(file, sourceLine, &userInfo, text); break;
    case velmora::logger::kTrace: logger.trace(file, sourceLine, text); break;
    case velmora::logger::kWarning: logger.warning(file, sourceLine, text); break;
    default: {
      const CError::UserInfo letter{{"lv", velmora::calibcommon::stringTValue(std::string(1, level))}};
      logger.errorGeneral(file, sourceLine,
                          CError(CError::getApplicationModule(), CError::kCategoryDefault,
                                 text + " and illegal lv received", &letter));
    }
  }
}
