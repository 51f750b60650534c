// The console's gPutLog: formats on the stack and writes through the application's logger.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

#include "Logger/LogEntry.h"
#include "Logger/Logger.h"

namespace {

std::atomic<const CLogger*> g_applicationLogger{nullptr};

constexpr size_t kMessageBufferSize = 2049;
constexpr size_t kMessageLimit = 2048;  // with the terminator: at most 2047 characters

}  // namespace

namespace velmora::logger {

void setApplicationLogger(const CLogger* logger) {
  g_applicationLogger.store(logger, std::memory_order_release);
}

const CLogger* applicationLogger() { return g_applicationLogger.load(std::memory_order_acquire); }

void retireApplicationLogger(std::unique_ptr<CLogger> logger) {
  if (!logger) return;
  const CLogger* installed = logger.get();
  g_applicationLogger.compare_exchange_strong(installed, nullptr, std::memory_order_acq_rel);
  static std::mutex mutex;
  static auto* const retired = new std::vector<std::unique_ptr<CLogger>>;  // never destroyed
  std::lock_guard<std::mutex> lock(mutex);
  try {
    retired->push_back(std::move(logger));
  } catch (...) {
    (void)logger.release();  // kept all the same, only not listed
  }
}

}  // namespace velmora::logger

void gPutLog(char level, const char* file, unsigned long line, uint32_t code, const char* /*moduleName*/,
             const char* component, const char* detail, const char* /*levelText*/, uint32_t /*rotateSize*/,
             uint32_t /*rotateMode*/, const char* /*logFolder*/, const char* format, ...) {
  const CLogger* logger = velmora::logger::applicationLogger();
  if (!logger || !format) return;  // no logger yet, or none for this run: dropped
  char message[kMessageBufferSize] = {};
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(message, kMessageLimit, format, args);
  va_end(args);
  if (length < 0) return;
  // One message is one record: line breaks would split it in the log file.
  for (char* c = message; *c; ++c)
    if (*c == '\r' || *c == '\n') *c = ' ';
  logger->Write(message, file, line, code, component, detail, level);
}
