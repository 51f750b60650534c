/*
 * Reads two files that the build leaves behind and turns them into plain structs, and finds the
 * includes in source text. The compile commands give each unit its include folders, and resolve()
 * needs them to turn an include listed by includesOf() into a path on disk. The link graph is
 * separate: one tab-separated line per target, its lists split at semicolons. Both readers append
 * to *out, and on failure they write to *error, which must not be null.
 */
#include "tree_graph.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace velmora::layering {
namespace {

// The words of a command line, quotes and backslashes taken as the shell takes them.
std::vector<std::string> commandWords(const std::string& command) {
  std::vector<std::string> out;
  std::string word;
  // inWord is kept apart from word.empty() so that a quoted empty argument still counts as a word.
  bool quoted = false, inWord = false;
  for (size_t i = 0; i < command.size(); ++i) {
    const char c = command[i];
    // The next character is taken literally, inside quotes too: "-DN=\"a b\"" becomes the one word
    // -DN="a b". A backslash at the very end is kept as it is.
    if (c == '\\' && i + 1 < command.size()) {
      word += command[++i];
      inWord = true;
    } else if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (inWord) out.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) out.push_back(word);
  return out;
}

// An absolute path replaces base when joined, so both forms work. Resolving links gives a file one
// spelling for later comparisons.
std::string absolute(const std::string& path, const std::string& base) {
  return fs::weakly_canonical(fs::path(base) / path).string();
}

std::vector<std::string> splitList(const std::string& text) {
  std::vector<std::string> out;
  std::string item;
  for (char c : text) {
    if (c == ';') {
      if (!item.empty()) out.push_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  if (!item.empty()) out.push_back(item);
  return out;
}

// The names inside a link item, generator expressions taken apart:
// "$<LINK_LIBRARY:WHOLE_ARCHIVE,comlog_bridge>" gives LINK_LIBRARY, WHOLE_ARCHIVE, comlog_bridge.
std::vector<std::string> namesIn(const std::string& item) {
  std::vector<std::string> out;
  std::string name;
  for (size_t i = 0; i <= item.size(); ++i) {
    // One step past the end a comma is supplied, which flushes the last name without extra code
    // after the loop.
    const char c = i < item.size() ? item[i] : ',';
    // Must be tested before the single colon, which would split PkgConfig::LIBCURL in two.
    if (c == ':' && i + 1 < item.size() && item[i + 1] == ':') {  // PkgConfig::LIBCURL
      name += "::";
      ++i;
    } else if (c == '$' || c == '<' || c == '>' || c == ':' || c == ',') {
      if (!name.empty()) out.push_back(name);
      name.clear();
    } else {
      name += c;
    }
  }
  return out;
}

}  // namespace

bool readCompileCommands(const std::string& buildDir, std::vector<CompiledFile>* out, std::string* error) {
  std::ifstream in(buildDir + "/compile_commands.json");
  // With exceptions turned off, a missing or malformed file gives a discarded value. That is not
  // an array, so the one check below covers both cases.
  const nlohmann::json all = nlohmann::json::parse(in, nullptr, false);
  if (!all.is_array()) {
    *error = "no readable compile_commands.json in " + buildDir;
    return false;
  }
  for (const nlohmann::json& entry : all) {
    CompiledFile unit;
    const std::string directory = entry.value("directory", "");
    unit.file = absolute(entry.value("file", ""), directory);
    const std::vector<std::string> words = commandWords(entry.value("command", ""));
    std::vector<std::string> systemDirs;
    for (size_t i = 0; i < words.size(); ++i) {
      const std::string& w = words[i];
      // Moves i past the argument so that the loop does not read it as a flag; a flag at the end
      // of the command yields an empty string.
      auto next = [&]() { return i + 1 < words.size() ? absolute(words[++i], directory) : std::string(); };
      if (w == "-o") {
        // The object lies in <build>/<folder>/CMakeFiles/<target>.dir/...: <folder> is the target's.
        const std::string object = next();
        const size_t files = object.find("/CMakeFiles/");
        // With build folder /b, the object /b/commonLib/low/CMakeFiles/low.dir/a.o gives
        // "commonLib/low". A target of the top folder gives ".", stored as empty.
        const std::string relative =
            fs::path(object.substr(0, files)).lexically_relative(fs::weakly_canonical(buildDir)).string();
        unit.ownerFolder = relative == "." ? std::string() : relative;
      } else if (w == "-I" || w == "-iquote" || w == "-isystem") {
        // next() changes i, but w still refers to the flag, so the choice of list below is right.
        std::string dir = next();
        (w == "-iquote" ? unit.quoteDirs : w == "-I" ? unit.dirs : systemDirs).push_back(dir);
      } else if (w.rfind("-I", 0) == 0) {
        unit.dirs.push_back(absolute(w.substr(2), directory));
      } else if (w.rfind("-iquote", 0) == 0) {
        unit.quoteDirs.push_back(absolute(w.substr(7), directory));
      }
    }
    // Compilers search -isystem folders after the -I ones, wherever they stand on the command
    // line; resolve() relies on this order.
    unit.dirs.insert(unit.dirs.end(), systemDirs.begin(), systemDirs.end());
    out->push_back(std::move(unit));
  }
  return true;
}

bool readLinkGraph(const std::string& path, std::vector<Target>* out, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
    // Name, type and folder are required; the link and source lists may be missing.
    if (fields.size() < 3) continue;
    Target target{fields[0], fields[1], fields[2], {}, {}};
    if (fields.size() > 3)
      for (const std::string& item : splitList(fields[3]))
        for (const std::string& name : namesIn(item)) target.linkTokens.push_back(name);
    if (fields.size() > 4)
      for (const std::string& source : splitList(fields[4])) {
        const std::string marker = "$<TARGET_OBJECTS:";
        // "$<TARGET_OBJECTS:low_obj>" has 25 characters; without the 17 of the marker and the
        // closing bracket, "low_obj" is left.
        if (source.rfind(marker, 0) == 0 && source.back() == '>')
          target.objectsOf.push_back(source.substr(marker.size(), source.size() - marker.size() - 1));
      }
    out->push_back(std::move(target));
  }
  return true;
}

// Works on the text line by line without evaluating conditions, so an include under an inactive
// #if is listed too. One that names a macro is not.
std::vector<Include> includesOf(const std::string& text) {
  static const std::regex line(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
  std::vector<Include> out;
  std::istringstream in(text);
  for (std::string each; std::getline(in, each);) {
    std::smatch m;
    if (std::regex_search(each, m, line)) out.push_back({m[2].str(), m[1].str() == "<"});
  }
  return out;
}

// Keeps the compiler's search order, and the first hit wins: a quoted include tries the includer's
// folder, then -iquote, then the rest, while an angle include goes straight to the rest.
std::string resolve(const Include& include, const std::string& includer, const CompiledFile& unit) {
  std::vector<std::string> folders;
  if (!include.angle) {
    folders.push_back(fs::path(includer).parent_path().string());
    folders.insert(folders.end(), unit.quoteDirs.begin(), unit.quoteDirs.end());
  }
  folders.insert(folders.end(), unit.dirs.begin(), unit.dirs.end());
  for (const std::string& folder : folders) {
    const fs::path candidate = fs::path(folder) / include.spelled;
    std::error_code ec;
    // With ec, a folder that cannot be examined counts as a miss instead of throwing. The
    // canonical result lets a caller recognise a header reached by two routes.
    if (fs::is_regular_file(candidate, ec)) return fs::weakly_canonical(candidate).string();
  }
  return {};
}

}  // namespace velmora::layering
