/*
 * Turns printf-style calls into finished texts and passes them to the shared CLogger. The variadic
 * methods share FORMAT_MESSAGE, which collects the arguments and calls formatted; those that take
 * an options map also send it through mapValue, so both text and map hold UTF-8. The error
 * overload without a format skips these steps.
 */
#include "calibCommon/logger_proxy.h"

#include <cstdarg>
#include <cstdio>

#include "calibCommon/string_categories.h"

using velmora::calibctrl::CLogger;

namespace {

// Formats in two passes, one to measure and one to write, so a message of any length fits without
// a fixed buffer. A null format gives an empty text.
std::string formatted(const char* format, va_list args) {
  if (!format) return {};
  va_list copy;
  // Each pass uses up its argument list, so the measuring pass gets a copy and args stays fresh
  // for the writing pass.
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // A negative length is a formatting failure and 0 an empty message; both end as an empty text.
  if (length <= 0) return {};
  // vsnprintf also writes a terminating null: a message of 5 bytes needs 6 here, and the resize
  // below cuts it back to 5.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<size_t>(length));
  // A message that is not UTF-8 becomes empty as a whole; the log line is still written, without
  // its text.
  return velmora::calibcommon::stringTValue(text);
}

CLogger::Options optionsOf(const CLogger::Options* options) {
  return options ? velmora::calibcommon::mapValue(*options) : CLogger::Options();
}

using OptionsWriter = void (CLogger::*)(const char*, int, const CLogger::Options*, const std::string&);

// A writer that takes options, with a null map logged as an empty one.
void writeWithOptions(OptionsWriter writer, const char* file, uint32_t line, const CLogger::Options* options,
                      const std::string& text) {
  // The map must be a named local, since the logger gets its address.
  const CLogger::Options map = optionsOf(options);
  (CLogger::sharedLogger().*writer)(file, static_cast<int>(line), &map, text);
}

// A macro because va_start works only inside the variadic function itself. It declares args and
// the text variable in the caller's scope, so it can stand only once in a scope.
#define FORMAT_MESSAGE(text, format)                \
  va_list args;                                     \
  va_start(args, format);                           \
  const std::string text = formatted(format, args); \
  va_end(args)

}  // namespace

void CLoggerProxy::traceWithFile(const char* file, uint32_t line, const char* messageFormat, ...) {
  FORMAT_MESSAGE(text, messageFormat);
  CLogger::sharedLogger().trace(file, static_cast<int>(line), text);
}

void CLoggerProxy::debugWithFile(const char* file, uint32_t line, const Options* options,
                                 const char* messageFormat, ...) {
  FORMAT_MESSAGE(text, messageFormat);
  writeWithOptions(&CLogger::debug, file, line, options, text);
}

void CLoggerProxy::warningWithFile(const char* file, uint32_t line, const char* messageFormat, ...) {
  FORMAT_MESSAGE(text, messageFormat);
  CLogger::sharedLogger().warning(file, static_cast<int>(line), text);
}

void CLoggerProxy::errorGeneralWithFile(const char* file, uint32_t line, const CError& error,
                                        const char* messageFormat, ...) {
  FORMAT_MESSAGE(text, messageFormat);
  CError copy(error);
  // Works on the copy, so the caller's error keeps its message: "timeout" with the text "port 3"
  // is logged as "timeout(port 3)". An empty text adds no parentheses.
  if (!text.empty()) copy.setMessage(error.getMessage() + "(" + text + ")");
  CLogger::sharedLogger().errorGeneral(file, static_cast<int>(line), copy);
}

void CLoggerProxy::errorGeneralWithFile(const char* file, uint32_t line, const CError& error) {
  CLogger::sharedLogger().errorGeneral(file, static_cast<int>(line), error);
}

void CLoggerProxy::infoGeneralWithFile(const char* file, uint32_t line, const Options* options,
                                       const char* messageFormat, ...) {
  FORMAT_MESSAGE(text, messageFormat);
  writeWithOptions(&CLogger::infoGeneral, file, line, options, text);
}

void CLoggerProxy::infoStatusWithFile(const char* file, uint32_t line, const std::string& statusDomain,
                                      uint32_t statusValue, const char* messageFormat, ...) {
  FORMAT_MESSAGE(text, messageFormat);
  CLogger::sharedLogger().infoStatus(file, static_cast<int>(line), statusDomain, statusValue, text);
}

void CLoggerProxy::infoAPICallWithFile(const char* file, uint32_t line, const std::string& apiName,
                                       const Options* apiParams, const char* messageFormat, ...) {
  FORMAT_MESSAGE(text, messageFormat);
  const Options map = optionsOf(apiParams);
  CLogger::sharedLogger().infoAPICall(file, static_cast<int>(line), apiName, &map, text);
}

void CLoggerProxy::infoStartUIWithFile(const char* file, uint32_t line, const char* messageFormat, ...) {
  FORMAT_MESSAGE(text, messageFormat);
  CLogger::sharedLogger().infoStartUI(file, static_cast<int>(line), text);
}

void CLoggerProxy::infoStopUIWithFile(const char* file, uint32_t line, const char* messageFormat, ...) {
  FORMAT_MESSAGE(text, messageFormat);
  CLogger::sharedLogger().infoStopUI(file, static_cast<int>(line), text);
}
