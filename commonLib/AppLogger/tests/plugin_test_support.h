#pragma once
// The logger plug-in loaded from the staged plug-ins folder, and helpers for its tests.

#include <filesystem>
#include <string>
#include <vector>

#include "velmora/applogger_binding.h"

namespace velmora::applogger::test {

// Loads "qelbclLogger.plugin" once per process (fails the test when it cannot).
const velmora::AppLoggerBinding& logger();

// A settings record for path with the given default levels and no getter.
tagAPPLOGGER_INFO_t makeInfo(const std::filesystem::path& path, const char* levels = "*");

// Splits text at every occurrence of separator (empty fields kept).
std::vector<std::string> split(const std::string& text, const std::string& separator);

// The lock file the logger takes for a log path (shared by every process of the user).
std::string lockFileFor(const std::string& logPath);

// A fresh folder of this test for log files.
std::filesystem::path logFolder();

}  // namespace velmora::applogger::test
