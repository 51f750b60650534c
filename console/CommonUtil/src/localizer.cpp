// The application's string tables and the filling of their formats.
#include "CommonUtil/Localizer.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Logger/LogEntry.h"
#include "platform/bundle.h"

namespace velmora::commonutil {
namespace {

// Loads the string table of the user's language and fills in message formats. applicationStrings()
// chooses the language from the environment and loads its table on first use; LoadFile() reads the
// file, and Parse() walks its text with a TableReader and keeps the entries only if the whole text
// is well formed. After a failed load the table is empty and Find() has no answer for any key.
// formatWithObjects() works on its own and puts arguments where a format has "%@" or "%2$@".
constexpr off_t kMaxTableBytes = 1 << 20;

// Three bytes are enough because a four-digit escape ends at U+FFFF. U+00E9 takes the middle
// branch and becomes C3 A9.
void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// A reader of the table's text that knows the line it is on.
class TableReader {
 public:
  explicit TableReader(const std::string& text) : text_(text) {
    // Steps over a UTF-8 byte order mark, which would otherwise be taken for a malformed first
    // entry.
    if (text_.compare(0, 3, "\xEF\xBB\xBF") == 0) at_ = 3;
  }

  // Skips white space and comments; false on a comment that never ends.
  bool SkipBlanks() {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '\n') {
        ++line_;
        ++at_;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        ++at_;
      } else if (text_.compare(at_, 2, "//") == 0) {
        const size_t end = text_.find('\n', at_);
        // Stops on the line break, not after it, so that the next round counts the line.
        at_ = end == std::string::npos ? text_.size() : end;
      } else if (text_.compare(at_, 2, "/*") == 0) {
        const size_t end = text_.find("*/", at_ + 2);
        // Returns before the position or the line moves, so the error names the line on which the
        // comment opens.
        if (end == std::string::npos) return false;
        for (size_t i = at_; i < end; ++i) line_ += text_[i] == '\n';
        at_ = end + 2;
      } else {
        break;
      }
    }
    return true;
  }

  bool AtEnd() const { return at_ >= text_.size(); }
  bool Take(char expected) {
    if (at_ >= text_.size() || text_[at_] != expected) return false;
    ++at_;
    return true;
  }

  // A quoted text with its escapes resolved; false when it is not one.
  bool Quoted(std::string& out) {
    out.clear();
    if (!Take('"')) return false;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return true;
      // A quoted text may run over several lines.
      if (c == '\n') ++line_;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) return false;
      const char escaped = text_[at_++];
      switch (escaped) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '"':
        case '\\':
        case '\'': out += escaped; break;
        case 'U':
        case 'u': {
          if (at_ + 4 > text_.size()) return false;
          const std::string hex = text_.substr(at_, 4);
          char* end = nullptr;
          const unsigned long cp = std::strtoul(hex.c_str(), &end, 16);
          // A character that is no hex digit stops strtoul() early, as in "12G4". Surrogate halves
          // are refused because each would be encoded alone; characters above U+FFFF have to stand
          // in the table as plain UTF-8.
          if (end != hex.c_str() + 4 || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
          appendUtf8(out, static_cast<uint32_t>(cp));
          at_ += 4;
          break;
        }
        default: return false;
      }
    }
    return false;
  }

  int Line() const { return line_; }

 private:
  // Only a reference, so the text must outlive the reader.
  const std::string& text_;
  size_t at_ = 0;
  int line_ = 1;
};

// "de_DE.UTF-8" becomes "de"; "C.UTF-8" becomes empty, which the caller skips.
std::string languageOf(std::string name) {
  const size_t end = name.find_first_of("_.@-");
  if (end != std::string::npos) name.erase(end);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name == "c" || name == "posix" ? std::string() : name;
}

bool isFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool LocalizedStrings::Parse(const std::string& text, std::string* error) {
  entries_.clear();
  repeated_.clear();
  TableReader reader(text);
  // Filled apart from the members, which were emptied above, so a failure never leaves half a
  // table.
  std::map<std::string, std::string> entries;
  std::vector<std::string> repeated;
  std::string key;
  std::string value;
  while (true) {
    if (!reader.SkipBlanks()) {
      if (error) *error = "comment without end at line " + std::to_string(reader.Line());
      return false;
    }
    if (reader.AtEnd()) break;
    // Reads the parts in order and stops at the first that does not fit, so the line reported is
    // where reading stopped, not always where the entry began.
    const bool entry = reader.Quoted(key) && reader.SkipBlanks() && reader.Take('=') && reader.SkipBlanks() &&
                       reader.Quoted(value) && reader.SkipBlanks() && reader.Take(';');
    if (!entry) {
      if (error) *error = "not a \"key\" = \"value\"; entry at line " + std::to_string(reader.Line());
      return false;
    }
    // A key that occurs three times is listed twice as repeated.
    if (!entries.insert_or_assign(key, value).second) repeated.push_back(key);  // the last text wins
  }
  entries_ = std::move(entries);
  repeated_ = std::move(repeated);
  return true;
}

bool LocalizedStrings::LoadFile(const std::string& path) {
  entries_.clear();
  repeated_.clear();
  struct stat st {};
  // Folders and large files are turned away before anything is read; exactly 1048576 bytes still
  // pass.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxTableBytes) {
    VELMORA_APPLOG_E(0, "string table not readable (%s)", path.c_str());
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::string error;
  // An empty file sets the fail bit of the output stream, not of this one, and so loads as an
  // empty table.
  if (!in || !Parse(text.str(), &error)) {
    VELMORA_APPLOG_E(0, "string table not readable (%s): %s", path.c_str(), error.c_str());
    return false;
  }
  return true;
}

std::optional<std::string> LocalizedStrings::Find(const std::string& key) const {
  const auto found = entries_.find(key);
  if (found == entries_.end()) return std::nullopt;
  return found->second;
}

std::string stringsTablePath(const std::string& resourcesFolder, const std::string& language) {
  return resourcesFolder + "/" + language + ".lproj/Localizable.strings";
}

std::string preferredLocalization(const std::string& resourcesFolder) {
  // Names in order of preference: LANGUAGE "fr:de" with LANG "it_IT.UTF-8" tries fr, de and it,
  // and the first with a table wins.
  std::vector<std::string> names;
  if (const char* list = std::getenv("LANGUAGE")) {
    std::stringstream items(list);
    for (std::string item; std::getline(items, item, ':');) names.push_back(item);
  }
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* value = std::getenv(variable)) names.emplace_back(value);
  for (const std::string& name : names) {
    const std::string language = languageOf(name);
    // Only plain language codes: a name from the environment never becomes another path.
    if (language.empty() || language.find_first_not_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos)
      continue;
    if (isFile(stringsTablePath(resourcesFolder, language))) return language;
  }
  // Not checked for a table; if there is none, LoadFile() logs it.
  return "en";
}

const LocalizedStrings& applicationStrings() {
  // Set up once, even when threads race for it, so later changes to the environment have no
  // effect.
  static const LocalizedStrings strings = [] {
    LocalizedStrings table;
    const std::string& resources = velmora::platform::mainBundle().resourcesPath;
    table.LoadFile(stringsTablePath(resources, preferredLocalization(resources)));
    return table;
  }();
  return strings;
}

std::string formatWithObjects(const std::string& format, const std::vector<std::string>& arguments) {
  std::string out;
  size_t next = 0;  // the argument a plain "%@" takes
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || i + 1 >= format.size()) {
      out += format[i];
      continue;
    }
    if (format[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    if (format[i + 1] == '@') {
      if (next < arguments.size()) out += arguments[next];
      // Moves on even when the arguments have run out; such a place stays empty.
      ++next;
      ++i;
      continue;
    }
    size_t digits = i + 1;
    while (digits < format.size() && std::isdigit(static_cast<unsigned char>(format[digits]))) ++digits;
    if (digits > i + 1 && digits + 1 < format.size() && format[digits] == '$' && format[digits + 1] == '@') {
      const unsigned long position = std::strtoul(format.substr(i + 1, digits - i - 1).c_str(), nullptr, 10);
      // Positions count from 1, so "%2$@" takes arguments[1], and they do not move the plain "%@"
      // on. Position 0 or one past the end adds nothing.
      if (position >= 1 && position <= arguments.size()) out += arguments[position - 1];
      i = digits + 1;
      continue;
    }
    // Other sequences, such as "%d", are copied as they stand.
    out += format[i];
  }
  return out;
}

}  // namespace velmora::commonutil
