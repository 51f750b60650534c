/*
 * Turns the text of the layering table into maps keyed by module kind, folder or package, then
 * judges single edges against them. A caller runs parse() first, since the const queries read just
 * what it stored. moduleOf() and partOf() supply what a Place needs, and refuses() and
 * refusesPackage() compare Places with the rules. Their answer is the message to show, or nullopt
 * when the edge is allowed.
 */
#include "layer_table.h"

#include <fnmatch.h>

#include <algorithm>
#include <sstream>

namespace velmora::layering {
namespace {

// Kinds that the "through" patterns are applied to in refuses(); a module of another kind includes
// the matching headers under the ordinary "uses" rules.
const std::set<std::string> kReachedThroughDeviceAccess = {"console", "console-app", "calibration",
                                                           "calibration-app"};

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

// compare() clamps the length to the end of text, so a text shorter than the prefix compares
// unequal instead of reading past its end.
bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// "kind ->" followed by the rest: the first word, with the arrow removed.
bool splitRule(const std::vector<std::string>& w, std::string* subject, std::vector<std::string>* rest) {
  // The arrow must stand as a word of its own. Three words are enough, so "uses x ->" is accepted
  // and gives x an empty list.
  if (w.size() < 3 || w[2] != "->") return false;
  *subject = w[1];
  rest->assign(w.begin() + 3, w.end());
  return true;
}

std::string partName(Part part) {
  switch (part) {
    case Part::Include: return "include/";
    case Part::Source: return "src/";
    case Part::Testing: return "testing/";
    case Part::Tests: return "tests/";
  }
  return "?";
}

}  // namespace

// Stops at the first bad line and keeps what earlier lines stored, so a table whose parse returned
// false is only partly filled.
bool LayerTable::parse(const std::string& text, std::string* error) {
  std::istringstream in(text);
  size_t number = 0;
  for (std::string line; std::getline(in, line);) {
    // Blank and comment lines count too, so the number matches the text in an editor. It also
    // becomes Module::order, which makes the position of a "module" line part of the rules.
    ++number;
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    const std::vector<std::string> w = words(line);
    if (w.empty()) continue;
    std::string subject;
    std::vector<std::string> rest;
    bool ok = true;
    if (w[0] == "module" && w.size() == 3) {
      const std::string& folder = w[1];
      if (folder.size() > 2 && folder.compare(folder.size() - 2, 2, "/*") == 0) {
        const std::string area = folder.substr(0, folder.size() - 2);
        wildcards_[area] = Module{"", w[2], number};
        areas_.insert(area);
      } else {
        modules_.push_back(Module{folder, w[2], number});
        // The parent of a listed module becomes an area: "commonLib/low" adds "commonLib", while a
        // top-level "platform" has no slash and adds nothing.
        const size_t slash = folder.rfind('/');
        if (slash != std::string::npos) areas_.insert(folder.substr(0, slash));
      }
    } else if (w[0] == "uses" && splitRule(w, &subject, &rest)) {
      // A second "uses" line for the same kind replaces the first, whereas "third" lines for one
      // subject add up.
      uses_[subject] = rest;
    } else if (w[0] == "third" && splitRule(w, &subject, &rest)) {
      third_[subject].insert(rest.begin(), rest.end());
    } else if (w[0] == "package" && w.size() >= 3) {
      for (size_t i = 2; i < w.size(); ++i) {
        // The angle bracket marks an include prefix and is dropped: "<uuid/" is kept as "uuid/".
        // Words without it are link items.
        if (w[i][0] == '<')
          includePrefixes_[w[1]].push_back(w[i].substr(1));
        else
          linkItems_[w[1]].push_back(w[i]);
      }
    } else if (w[0] == "through" && w.size() >= 3 && w[1].back() == ':') {
      through_[w[1].substr(0, w[1].size() - 1)].assign(w.begin() + 2, w.end());
    } else {
      ok = false;
    }
    if (!ok) {
      if (error) *error = "line " + std::to_string(number) + " not understood: " + line;
      return false;
    }
  }
  return true;
}

// Listed modules come before wildcards, and the longest matching folder wins, so a module nested
// in another gets its own files. The added "/" keeps "commonLib/lowest" out of "commonLib/low".
std::optional<Module> LayerTable::moduleOf(const std::string& path) const {
  const Module* best = nullptr;
  for (const Module& m : modules_) {
    if ((path == m.folder || startsWith(path, m.folder + "/")) &&
        (!best || m.folder.size() > best->folder.size()))
      best = &m;
  }
  if (best) return *best;
  for (const auto& [area, pattern] : wildcards_) {
    if (!startsWith(path, area + "/")) continue;
    // For "tests/new/a.cpp" the search starts after "tests/" and ends at the next slash, giving
    // the folder "tests/new". With no further slash the whole path is the folder.
    const size_t end = path.find('/', area.size() + 1);
    Module m = pattern;
    m.folder = path.substr(0, end);
    return m;
  }
  return std::nullopt;
}

// Three kinds fix the part outright. Otherwise the first folder below the module decides, so
// "testing/include/f.h" is Testing, not Include, and the module folder itself is Source. The path
// must lie in the given module.
Part LayerTable::partOf(const Module& module, const std::string& path) const {
  if (module.kind == "records") return Part::Include;  // the folder is all include files
  if (module.kind == "test-support") return Part::Testing;
  if (module.kind == "cross-test") return Part::Tests;
  const std::string below = path.size() > module.folder.size() ? path.substr(module.folder.size() + 1) : "";
  const std::string first = below.substr(0, below.find('/'));
  if (first == "include") return Part::Include;
  if (first == "testing") return Part::Testing;
  if (first == "tests" || first == "bench") return Part::Tests;
  return Part::Source;
}

bool LayerTable::isTestCode(const Place& place) const {
  return place.part == Part::Testing || place.part == Part::Tests;
}

// Judges kinds and folders only; refuses() has dealt with private parts and testing/ before it
// asks. A kind without a "uses" line may use nothing beyond the two exceptions at the top.
bool LayerTable::uses(const Module& from, const Module& to, bool testCode) const {
  if (from.kind == "cross-test") return true;
  if (testCode && (to.kind == "test-support" || to.kind == "simulator")) return true;
  const auto rule = uses_.find(from.kind);
  if (rule == uses_.end()) return false;
  for (const std::string& allowed : rule->second) {
    if (allowed == to.kind || allowed == to.folder) return true;
    // Tests of a module of an ordered kind may use those below it as well (the base utilities'
    // tests link the logging bridge).
    const size_t colon = allowed.find(':');
    if (colon != std::string::npos && allowed.substr(colon) == ":above" &&
        allowed.substr(0, colon) == to.kind && (to.order < from.order || testCode))
      return true;
  }
  return false;
}

// The order of the checks matters: edges inside one module are settled first, then the part of the
// target, and the kinds last. So even a cross-test module, which uses() lets through, is refused
// another module's src/.
std::optional<std::string> LayerTable::refuses(const Place& from, const Place& to,
                                               const std::string& header) const {
  const bool testCode = isTestCode(from);
  const std::string edge = from.what + " -> " + to.what + ": ";
  if (from.module.folder == to.module.folder) {
    if (!testCode && isTestCode(to))
      return edge + "product code of " + from.module.folder + " uses its own tests";
    return std::nullopt;
  }
  if (to.part == Part::Source || to.part == Part::Tests)
    return edge + to.module.folder + "/" + partName(to.part) + " is private to " + to.module.folder +
           " (use its include/ folder, or a testing/ target)";
  // Test code may take another module's doubles without a "uses" rule, because this returns before
  // uses() is asked.
  if (to.part == Part::Testing) {
    if (!testCode) return edge + "only test code uses " + to.module.folder + "/testing/";
    return std::nullopt;
  }
  if (!uses(from.module, to.module, testCode))
    return edge + from.module.folder + " (" + from.module.kind + ") may not use " + to.module.folder + " (" +
           to.module.kind + ")";
  // Without a header, as for link edges, the "through" patterns are not consulted.
  if (!header.empty() && kReachedThroughDeviceAccess.count(from.module.kind)) {
    for (const auto& [kind, patterns] : through_) {
      // A kind is not held to its own patterns. With flags 0, a "*" in a pattern also matches
      // slashes.
      if (from.module.kind == kind) continue;
      for (const std::string& pattern : patterns)
        if (fnmatch(pattern.c_str(), header.c_str(), 0) == 0)
          return edge + header + " is reached from console and calibration code only through " + kind;
    }
  }
  return std::nullopt;
}

// Test code gets the packages of the "test" subject on top of those of its module's kind. A
// subject without a "third" line allows none.
std::optional<std::string> LayerTable::refusesPackage(const Place& from, const std::string& package) const {
  auto allows = [&](const std::string& subject) {
    const auto it = third_.find(subject);
    return it != third_.end() && (it->second.count(package) || it->second.count("*"));
  };
  if (allows(from.module.kind) || (isTestCode(from) && allows("test"))) return std::nullopt;
  return from.what + " -> " + package + ": " + from.module.folder + " (" + from.module.kind +
         ") may not use " + package;
}

std::string LayerTable::packageOfLinkItem(const std::string& item) const {
  for (const auto& [package, items] : linkItems_)
    if (std::find(items.begin(), items.end(), item) != items.end()) return package;
  return {};
}

// Compares by prefix, so "uuid/uuid.h" matches "uuid/"; link items above must match exactly. If
// prefixes of two packages fit, the package first in name order is returned.
std::string LayerTable::packageOfInclude(const std::string& include) const {
  for (const auto& [package, prefixes] : includePrefixes_)
    for (const std::string& prefix : prefixes)
      if (startsWith(include, prefix)) return package;
  return {};
}

}  // namespace velmora::layering
