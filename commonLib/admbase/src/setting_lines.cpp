/*
 * Turns settings text and environment variables into the same kind of list, so a caller can handle
 * both alike. Reading the file and parsing it are separate steps, joined by the caller. Repeated
 * keys are all kept, in order.
 */
#include "admbase/setting_lines.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "admbase/admbase.h"
#include "logsink/logsink.h"
#include "platform/regular_file.h"

namespace admbase {

namespace {

constexpr size_t kMaxSettingsFileBytes = 1u << 20;

// Dropping '\r' lets files with CRLF line ends parse the same way.
std::string trimBlanks(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r");
  const size_t e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

}  // namespace

std::vector<SettingLine> parseSettingLines(const std::string& text) {
  std::vector<SettingLine> lines;
  std::istringstream in(text);
  std::string raw;
  while (std::getline(in, raw)) {
    // Without a '#', find gives npos and substr keeps the whole line. A '#' inside a value cuts it
    // too.
    const std::string line = trimBlanks(raw.substr(0, raw.find('#')));
    if (line.empty()) continue;
    const size_t eq = line.find('=');
    // Only the first '=' splits: "a = b=c" gives key "a" and value "b=c".
    lines.push_back({trimBlanks(line.substr(0, eq)),
                     eq == std::string::npos ? std::string() : trimBlanks(line.substr(eq + 1)), line});
  }
  return lines;
}

std::vector<SettingLine> environmentSettingLines(std::initializer_list<SettingVariable> table) {
  std::vector<SettingLine> lines;
  // A variable set to nothing still gives a line, with an empty value.
  for (const SettingVariable& v : table)
    if (const char* value = std::getenv(v.variable)) lines.push_back({v.key, trimBlanks(value), v.variable});
  return lines;
}

std::string readFileBesideModule(const char* name) {
  char path[1024];
  if (!createFilePathFromModulePath(name, path, sizeof path)) return {};
  // A FIFO or device in place of the settings file is never waited on.
  std::string text;
  const velmora::platform::FileOpenResult read = velmora::platform::readRegularFile(
      path, velmora::platform::FinalLink::follow, kMaxSettingsFileBytes, &text);
  if (read != velmora::platform::FileOpenResult::ok) {
    // A missing file is normal and stays silent; other failures are logged.
    if (read != velmora::platform::FileOpenResult::missing)
      COMLOG_E(0, "settings file %s %s; it is not read.", path, velmora::platform::describe(read));
    return {};
  }
  return text;
}

}  // namespace admbase
