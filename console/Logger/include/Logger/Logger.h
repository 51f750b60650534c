#pragma once
// The console's binding to the logger plug-in: one instance per run, made at launch from the log
// settings; gPutLog writes through it. Its members never change after Load, so Write needs no
// lock.

#include <cstdint>
#include <memory>
#include <string>

#include "velmora/applogger.h"

class CLogger {
 public:
  explicit CLogger(const char* logFilePath);
  ~CLogger();
  CLogger(const CLogger&) = delete;
  CLogger& operator=(const CLogger&) = delete;

  // Binds alWrite and fills the settings record: the version as application id, the enabled
  // level letters, the size in megabytes (0 when not a number) and the rotation mode (3 when not
  // a number).
  bool Load(const char* version, const char* level, const char* rotateSize, const char* rotateMode);
  // One record; true when alWrite answered 0.
  bool Write(const char* text, const char* file, unsigned long line, uint32_t code, const char* component,
             const char* detail, char level) const;

  // A one-shot write with its own temporary binding.
  static bool Logging(const char* text, const char* file, unsigned long line, uint32_t code,
                      const char* applicationId, const char* component, const char* detail,
                      const char* levelText, uint32_t rotateSize, uint32_t rotateMode,
                      const char* logFilePath, char level);

 private:
  std::string m_logFilePath;
  void* m_pBundle = nullptr;
  tagAPPLOGGER_INFO_t* m_pInfo = nullptr;
  PFN_alWrite m_pWrite = nullptr;
};

namespace velmora::logger {

// The application's logger that gPutLog writes through; null before it is made and for a run
// whose logger failed to load. Set once at launch by the application.
void setApplicationLogger(const CLogger* logger);
const CLogger* applicationLogger();
// Stops gPutLog writing through the logger when it is the application's, and keeps it to the end
// of the process instead of deleting it: a worker that outlived its pass (a quit while printers
// are slow) may have found it already and still write through it.
void retireApplicationLogger(std::unique_ptr<CLogger> logger);

}  // namespace velmora::logger
