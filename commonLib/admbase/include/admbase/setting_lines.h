#pragma once
// Settings files of the form "key = value" that plug-ins and stand-ins keep beside their bundle.

#include <initializer_list>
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

// The environment's part of the settings: a line for each variable of the table that is set, in
// table order, with the variable's key, its value without blanks around it, and the variable's
// name as line.
struct SettingVariable {
  const char* variable;
  const char* key;
};
std::vector<SettingLine> environmentSettingLines(std::initializer_list<SettingVariable> table);

// The whole text of the file name beside the image that carries this code; empty when there is
// no such file.
std::string readFileBesideModule(const char* name);

}  // namespace admbase
