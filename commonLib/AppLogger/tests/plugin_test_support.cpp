/*
 * Helpers for tests that drive the logger through its built plug-in: they bind its functions,
 * prepare its info structure, split its output and find its lock file. A failed load is reported
 * by logger(), which still returns the binding, so callers check the function pointer before using
 * it.
 */
#include "plugin_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

#include "admbase/admbase.h"
#include "platform/bundle.h"
#include "test_env.h"

namespace velmora::applogger::test {

const velmora::AppLoggerBinding& logger() {
  // Initialised once, even if several threads make the first call together.
  static const velmora::AppLoggerBinding loaded = [] {
    velmora::AppLoggerBinding binding;
    velmora::platform::Bundle(VELMORA_TEST_PLUGINS_DIR "/" APPLOGGER_BUNDLE_NAME).bindAll(binding);
    return binding;
  }();
  if (!loaded.alWrite) ADD_FAILURE() << "qelbclLogger.plugin not loadable from " VELMORA_TEST_PLUGINS_DIR;
  return loaded;
}

tagAPPLOGGER_INFO_t makeInfo(const std::filesystem::path& path, const char* levels) {
  tagAPPLOGGER_INFO_t info{};
  // The zeroed structure and the - 1 keep a terminator when a long path is cut.
  std::strncpy(info.logPath, path.c_str(), sizeof info.logPath - 1);
  std::strncpy(info.defaultLevels, levels, sizeof info.defaultLevels - 1);
  return info;
}

std::vector<std::string> split(const std::string& text, const std::string& separator) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    if (at == std::string::npos) break;
    fields.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  // The rest is added even when empty: "a;b;" gives "a", "b" and "".
  fields.push_back(text.substr(start));
  return fields;
}

std::string lockFileFor(const std::string& logPath) {
  char folder[1024], out[1024];
  if (!admbase::getTemporaryDirectoryPath(folder, sizeof folder) ||
      !admbase::PathAppend(folder, "com.velmora.qelbclLogger") ||
      !admbase::createMutexName(folder, logPath.c_str(), out, sizeof out))
    return {};
  return out;
}

std::filesystem::path logFolder() {
  auto folder = velmora::test::currentTestRoot() / "logs";
  std::filesystem::create_directories(folder);
  return folder;
}

}  // namespace velmora::applogger::test
