#pragma once
// The application's localized texts: one key-to-text table per language, the file
// Resources/<lang>.lproj/Localizable.strings of the main bundle, in the platform's
// "key" = "value"; form (UTF-8; /* */ and // comments; escapes \" \\ \n \t \r and \Uxxxx).
// Texts that act as formats take object placeholders ("%@", or "%1$@" to place an argument),
// filled with formatWithObjects: what a printer sent is only ever an argument, never a format.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora::commonutil {

class LocalizedStrings {
 public:
  // Replaces the table by the file's; false with a log line, and an empty table, when the file
  // is missing, larger than 1 MiB or not in the form above.
  bool LoadFile(const std::string& path);
  // Replaces the table by the text's; false with the line of the first fault in error.
  bool Parse(const std::string& text, std::string* error);

  std::optional<std::string> Find(const std::string& key) const;
  const std::map<std::string, std::string>& Entries() const { return entries_; }
  // The keys the last text read held more than once (its last text is the one kept), in order.
  const std::vector<std::string>& RepeatedKeys() const { return repeated_; }

 private:
  std::map<std::string, std::string> entries_;
  std::vector<std::string> repeated_;
};

// The language whose table the application shows: the first of the user's preferred languages
// (LANGUAGE, a ":" list, then LC_ALL, LC_MESSAGES and LANG; "ja_JP.UTF-8" names "ja") that has a
// table, else "en".
std::string preferredLocalization(const std::string& resourcesFolder);
// <resourcesFolder>/<language>.lproj/Localizable.strings.
std::string stringsTablePath(const std::string& resourcesFolder, const std::string& language);

// The table of the main bundle's resources in the preferred language, read once per process.
const LocalizedStrings& applicationStrings();

// The format with "%@" filled by the arguments in turn, "%N$@" by argument N (from 1) and "%%"
// by "%"; a placeholder without its argument gives nothing. Anything else is copied as it is.
std::string formatWithObjects(const std::string& format, const std::vector<std::string>& arguments);

}  // namespace velmora::commonutil
