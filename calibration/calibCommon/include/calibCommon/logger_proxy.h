#pragma once
// The logging front of both calibration applications: each operation formats its message
// (printf syntax, checked by the compiler), keeps it only when it is UTF-8 and hands it to the
// process-wide calibration CLogger with the caller's source position. Safe from any thread.

#include <calibCtrl/error.h>
#include <calibCtrl/logger.h>

#include <cstdint>
#include <string>

#define CALIBCOMMON_PRINTF(f, a) __attribute__((format(printf, f, a)))

class CLoggerProxy {
 public:
  using Options = velmora::calibctrl::CLogger::Options;

  CLoggerProxy() = delete;

  static void traceWithFile(const char* file, uint32_t line, const char* messageFormat, ...)
      CALIBCOMMON_PRINTF(3, 4);
  // Null options log as an empty map.
  static void debugWithFile(const char* file, uint32_t line, const Options* options,
                            const char* messageFormat, ...) CALIBCOMMON_PRINTF(4, 5);
  static void warningWithFile(const char* file, uint32_t line, const char* messageFormat, ...)
      CALIBCOMMON_PRINTF(3, 4);
  // Logs a copy of the error; a non-empty text makes the copy's message "<message>(<text>)".
  static void errorGeneralWithFile(const char* file, uint32_t line, const CError& error,
                                   const char* messageFormat, ...) CALIBCOMMON_PRINTF(4, 5);
  // Logs the error as it is.
  static void errorGeneralWithFile(const char* file, uint32_t line, const CError& error);
  static void infoGeneralWithFile(const char* file, uint32_t line, const Options* options,
                                  const char* messageFormat, ...) CALIBCOMMON_PRINTF(4, 5);
  static void infoStatusWithFile(const char* file, uint32_t line, const std::string& statusDomain,
                                 uint32_t statusValue, const char* messageFormat, ...)
      CALIBCOMMON_PRINTF(5, 6);
  static void infoAPICallWithFile(const char* file, uint32_t line, const std::string& apiName,
                                  const Options* apiParams, const char* messageFormat, ...)
      CALIBCOMMON_PRINTF(5, 6);
  static void infoStartUIWithFile(const char* file, uint32_t line, const char* messageFormat, ...)
      CALIBCOMMON_PRINTF(3, 4);
  static void infoStopUIWithFile(const char* file, uint32_t line, const char* messageFormat, ...)
      CALIBCOMMON_PRINTF(3, 4);
};

// The lines of this layer: an error line with a default error value, an error as it is, an
// information line without options.
#define CLP_ERROR_LINE(...) CLoggerProxy::errorGeneralWithFile(__FILE__, __LINE__, CError(), __VA_ARGS__)
#define CLP_ERROR(error) CLoggerProxy::errorGeneralWithFile(__FILE__, __LINE__, (error))
#define CLP_INFO_LINE(...) CLoggerProxy::infoGeneralWithFile(__FILE__, __LINE__, nullptr, __VA_ARGS__)
