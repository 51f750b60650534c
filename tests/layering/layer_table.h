#pragma once
// The layering table (layers.txt): the module folders with their kinds, what each kind may use,
// and the third-party packages.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmora::layering {

// Where a file or a target stands within its module.
enum class Part {
  Include,  // the module's include/ (for a target: a library the module offers)
  Source,   // the rest of the module's own code (src/, services/, the module folder itself, ...)
  Testing,  // testing/: test doubles other suites may use
  Tests,    // tests/ and bench/: the module's own tests
};

struct Module {
  std::string folder;  // relative to the tree, e.g. "commonLib/admbase"
  std::string kind;
  size_t order = 0;  // line of the table
};

// One end of an edge: a file or a target.
struct Place {
  Module module;
  Part part = Part::Source;
  std::string what;  // the file or target, for messages
};

class LayerTable {
 public:
  // Reads the table; false, with the offending line in *error, when a line is not understood.
  bool parse(const std::string& text, std::string* error);

  // The module that a path (relative to the tree) lies in; nullopt outside every module.
  std::optional<Module> moduleOf(const std::string& path) const;
  // The part of the module that a path lies in.
  Part partOf(const Module& module, const std::string& path) const;
  // Folders whose every child folder holding code must be a listed module.
  const std::set<std::string>& areas() const { return areas_; }

  // Why `from` may not use `to`, or nullopt when it may. For an edge into the records, `header`
  // is the included file below the records folder ("velmora/x.h").
  std::optional<std::string> refuses(const Place& from, const Place& to,
                                     const std::string& header = {}) const;
  // Why `from` may not use a third-party package, or nullopt when it may.
  std::optional<std::string> refusesPackage(const Place& from, const std::string& package) const;

  // The package a link item ("PkgConfig::LIBCURL") or an angle include ("curl/curl.h") stands
  // for; empty when the table knows none (for an include: a system header).
  std::string packageOfLinkItem(const std::string& item) const;
  std::string packageOfInclude(const std::string& include) const;

  bool isTestCode(const Place& place) const;

 private:
  bool uses(const Module& from, const Module& to, bool testCode) const;

  std::vector<Module> modules_;
  std::map<std::string, Module> wildcards_;  // area -> kind (folder left empty)
  std::set<std::string> areas_;
  std::map<std::string, std::vector<std::string>> uses_;             // kind -> kinds, folders, "<kind>:above"
  std::map<std::string, std::set<std::string>> third_;               // kind or "test" -> packages ("*": all)
  std::map<std::string, std::vector<std::string>> linkItems_;        // package -> link items
  std::map<std::string, std::vector<std::string>> includePrefixes_;  // package -> include prefixes
  std::map<std::string, std::vector<std::string>> through_;          // kind -> header patterns
};

}  // namespace velmora::layering
