#pragma once
// Settings files of the form "key = value" that plug-ins and stand-ins keep beside their bundle.

#include <string>
#include <utility>
#include <vector>

namespace admbase {

struct SettingLine {
  std::string key;
  std::string value;  // empty when the line has no "="
  std::string line;   // the whole line without its comment, for messages
};

// The lines of text in order: '#' starts a comment, blanks and tabs around key and value are
// dropped, empty lines are skipped.
std::vector<SettingLine> parseSettingLines(const std::string& text);

// The whole text of the file name beside the image that carries this code; empty when there is
// no such file.
std::string readFileBesideModule(const char* name);

}  // namespace admbase
