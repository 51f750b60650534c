// The layering of the tree (layers.txt): every module folder is listed, and every include and link
// edge between modules is one the table allows. Reads the sources, compile_commands.json and the
// link graph the build writes (link_graph.txt).

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "layer_table.h"
#include "test_env.h"
#include "tree_graph.h"

namespace fs = std::filesystem;

namespace velmora::layering::test {
namespace {

// Canonical, because inTree() compares path text: a tree reached through a symbolic link would
// otherwise share no prefix with the canonical paths from the graph readers.
const std::string kTree = fs::weakly_canonical(VELMORA_SOURCE_DIR).string();
// The trailing slash lets the prefix be cut off cleanly: "commonLib/include/velmora/x.h" becomes
// "velmora/x.h", the form the "through" patterns are written in.
const std::string kRecords = "commonLib/include/";
// Target types that must link velmora_flags. An interface library is left out since it compiles no
// sources of its own.
const std::set<std::string> kCompiled = {"STATIC_LIBRARY", "OBJECT_LIBRARY", "SHARED_LIBRARY",
                                         "MODULE_LIBRARY", "EXECUTABLE"};

// The path relative to the tree; empty outside it (or inside the build folder).
std::string inTree(const std::string& absolute) {
  const std::string rel = fs::path(absolute).lexically_relative(kTree).string();
  // rfind(x, 0) == 0 is a prefix test. A path outside the tree starts with "..", and build/ holds
  // generated files that belong to no module.
  if (rel.empty() || rel.rfind("..", 0) == 0 || rel.rfind("build/", 0) == 0) return {};
  return rel;
}

// The set has already sorted the problems and merged repeats, so an edge found through many files
// shows up once.
std::string listed(const std::set<std::string>& problems) {
  std::string out;
  for (const std::string& p : problems) out += "\n  " + p;
  return out;
}

// The table is parsed once for the suite and shared; the tests call just its const queries, so
// their order does not matter. Each test collects its problems in a set and fails once at the end
// with the full list, rather than at the first bad edge.
class Layering : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    table_ = new LayerTable;
    ASSERT_TRUE(table_->parse(velmora::test::readFile(VELMORA_LAYERS_TABLE), &error)) << error;
  }
  static void TearDownTestSuite() { delete table_; }

  // Where a file or folder of the tree stands; a problem when it lies in no listed module.
  static std::optional<Place> place(const std::string& rel, std::set<std::string>& problems) {
    const std::optional<Module> module = table_->moduleOf(rel);
    if (!module) {
      problems.insert(rel + " lies in no module folder of tests/layering/layers.txt: add its folder there");
      return std::nullopt;
    }
    // The relative path becomes Place::what, the name that the refusal messages print for this end
    // of the edge.
    return Place{*module, table_->partOf(*module, rel), rel};
  }

  static LayerTable* table_;
};

LayerTable* Layering::table_ = nullptr;

// Looks at the disk, not at the build, so a new folder is noticed even before a target compiles
// anything in it.
TEST_F(Layering, EveryModuleFolderIsListed) {
  std::set<std::string> problems;
  // Stops at the first source, header or CMakeLists.txt at any depth; a folder holding just
  // documents or data needs no line in the table.
  auto holdsCode = [](const fs::path& folder) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      const std::string ext = entry.path().extension().string();
      if (entry.path().filename() == "CMakeLists.txt" || ext == ".cpp" || ext == ".h" || ext == ".c")
        return true;
    }
    return false;
  };
  for (const std::string& area : table_->areas()) {
    // The table may name an area that is absent on disk; directory_iterator would throw on it.
    if (!fs::is_directory(kTree + "/" + area)) continue;
    for (const auto& child : fs::directory_iterator(kTree + "/" + area)) {
      const std::string rel = area + "/" + child.path().filename().string();
      // Children of a wildcard area pass without a line of their own, since moduleOf() builds a
      // module for them.
      if (child.is_directory() && holdsCode(child.path()) && !table_->moduleOf(rel))
        problems.insert(rel +
                        " is a module folder that tests/layering/layers.txt does not list: add a "
                        "\"module " +
                        rel + " <kind>\" line");
    }
  }
  for (const auto& child : fs::directory_iterator(kTree)) {
    const std::string name = child.path().filename().string();
    // Areas are skipped here because the loop above has checked their children; an area need not
    // be a module itself.
    if (!child.is_directory() || name[0] == '.' || name == "build" || name == "cmake" ||
        table_->areas().count(name))
      continue;
    if (holdsCode(child.path()) && !table_->moduleOf(name))
      problems.insert(name +
                      "/ is a top-level folder that tests/layering/layers.txt does not list: add it as a "
                      "module or an area");
  }
  EXPECT_TRUE(problems.empty()) << listed(problems);
}

// Follows includes from each compiled file through the headers of the tree, so a header's own
// includes are judged as well, from the header's place and not from that of the file that pulled
// it in.
TEST_F(Layering, IncludesStayWithinTheTable) {
  std::vector<CompiledFile> units;
  std::string error;
  ASSERT_TRUE(readCompileCommands(VELMORA_BUILD_DIR, &units, &error)) << error;
  // With no units the loop would find no problems and the test would pass without having checked
  // anything.
  ASSERT_FALSE(units.empty());
  std::set<std::string> problems;
  std::set<std::string> scanned;
  for (const CompiledFile& unit : units) {
    const std::string unitRel = inTree(unit.file);
    // A generated source in the build folder is no starting point, as it has no place in the
    // table.
    if (unitRel.empty()) continue;
    std::vector<std::string> queue{unit.file};
    while (!queue.empty()) {
      const std::string file = queue.back();
      queue.pop_back();
      // The set spans the units: a file is read once, with the include path of the first unit that
      // reaches it. It also ends the walk when headers include each other.
      if (!scanned.insert(file).second) continue;
      const std::string rel = inTree(file);
      const std::optional<Place> from = place(rel, problems);
      if (!from) continue;
      for (const Include& include : includesOf(velmora::test::readFile(file))) {
        const std::string target = resolve(include, file, unit);
        const std::string targetRel = target.empty() ? std::string() : inTree(target);
        // Empty both when the include was not found and when it was found outside the tree or in
        // build/. The package is then looked up by the spelling in the source, not by the resolved
        // path.
        if (targetRel.empty()) {
          const std::string package = table_->packageOfInclude(include.spelled);
          if (package.empty()) continue;  // a system header
          if (auto why = table_->refusesPackage(*from, package)) problems.insert(*why);
          continue;
        }
        const std::optional<Place> to = place(targetRel, problems);
        if (!to) continue;
        // Only a header of the records folder gets a name here; for others the empty string
        // switches the "through" check off.
        const std::string header =
            targetRel.rfind(kRecords, 0) == 0 ? targetRel.substr(kRecords.size()) : std::string();
        if (auto why = table_->refuses(*from, *to, header)) problems.insert(*why);
        // Queued even when the edge was refused, so one bad include does not hide problems further
        // down.
        queue.push_back(target);
      }
    }
  }
  EXPECT_TRUE(problems.empty()) << listed(problems);
}

// Checks the build settings rather than the source text: which files a target compiles and which
// folders it searches. A private folder on the include path is a problem even if no file includes
// anything from it yet.
TEST_F(Layering, NoTargetReachesIntoAnotherModulesPrivateParts) {
  std::vector<CompiledFile> units;
  std::string error;
  ASSERT_TRUE(readCompileCommands(VELMORA_BUILD_DIR, &units, &error)) << error;
  std::set<std::string> problems;
  for (const CompiledFile& unit : units) {
    const std::string fileRel = inTree(unit.file);
    if (fileRel.empty()) continue;
    // The owner is the folder of the target, taken from where its object file goes, and can differ
    // from the folder the source lies in. That difference is what the next check looks for.
    const std::optional<Place> owner = place(unit.ownerFolder, problems);
    const std::optional<Place> file = place(fileRel, problems);
    if (!owner || !file) continue;
    if (owner->module.folder != file->module.folder)
      problems.insert("a target of " + owner->module.folder + " compiles " + fileRel + " of " +
                      file->module.folder);
    for (const std::string& dir : unit.dirs) {
      const std::string dirRel = inTree(dir);
      if (dirRel.empty()) continue;
      const std::optional<Place> at = place(dirRel, problems);
      // Another module's include/ and testing/ folders may be on the path; whether their use is
      // allowed is left to the include test. The bare module folder counts as Source and is
      // reported, since it would open up src/ too.
      if (at && at->module.folder != owner->module.folder &&
          (at->part == Part::Source || at->part == Part::Tests))
        problems.insert("a target of " + owner->module.folder + " has " + dirRel +
                        " on its include path: private to " + at->module.folder);
    }
  }
  EXPECT_TRUE(problems.empty()) << listed(problems);
}

// Judges target-to-target links with the same refuses() as includes, and outside packages with
// refusesPackage().
TEST_F(Layering, LinksStayWithinTheTable) {
  std::vector<Target> targets;
  std::string error;
  ASSERT_TRUE(readLinkGraph(VELMORA_BUILD_DIR "/link_graph.txt", &targets, &error)) << error;
  ASSERT_FALSE(targets.empty());
  // Points into targets, so that vector must not grow or be reordered while the map is in use.
  std::map<std::string, const Target*> byName;
  for (const Target& t : targets) byName[t.name] = &t;
  // A target's part: a library a module defines in its own folder is what the module offers.
  auto targetPlace = [&](const Target& t, std::set<std::string>& problems) -> std::optional<Place> {
    std::optional<Place> p = place(inTree(t.folder), problems);
    // Without this, a library defined in the module's own CMakeLists.txt would be Source, and
    // refuses() would call each link to it from another module private. Targets in tests/ or
    // testing/ keep their part.
    if (p && p->part == Part::Source) p->part = Part::Include;
    if (p) p->what = t.name + " (" + p->what + ")";
    return p;
  };
  std::set<std::string> problems;
  for (const Target& t : targets) {
    if (inTree(t.folder).empty() || t.name == "velmora_flags") continue;
    const std::optional<Place> from = targetPlace(t, problems);
    if (!from) continue;
    bool flags = false;
    for (const std::string& token : t.linkTokens) {
      // The flags target is not a module, so linking it is noted for the check below and never
      // judged as an edge.
      if (token == "velmora_flags") {
        flags = true;
      } else if (const auto it = byName.find(token); it != byName.end()) {
        const std::optional<Place> to = targetPlace(*it->second, problems);
        if (!to) continue;
        // No header is passed, so links are judged by part and kind alone.
        if (auto why = table_->refuses(*from, *to)) problems.insert(*why);
      } else if (token.find("::") != std::string::npos || token == "dl") {
        const std::string package = table_->packageOfLinkItem(token);
        if (package.empty())
          problems.insert(t.name + " links " + token +
                          ", a package tests/layering/layers.txt does not know: "
                          "add a \"package\" line");
        else if (auto why = table_->refusesPackage(*from, package))
          problems.insert(*why);
      }
    }
    if (kCompiled.count(t.type) && !flags && t.name != "velmora_flags")
      problems.insert(t.name + " does not link velmora_flags (warnings and sanitizers)");
    // Taking in another target's objects is allowed within one module only, whatever the "uses"
    // rules say about the two kinds.
    for (const std::string& objects : t.objectsOf) {
      const auto it = byName.find(objects);
      if (it == byName.end()) continue;
      const std::optional<Place> of = targetPlace(*it->second, problems);
      if (of && of->module.folder != from->module.folder)
        problems.insert(t.name + " compiles in the objects of " + objects + " of " + of->module.folder);
    }
  }
  EXPECT_TRUE(problems.empty()) << listed(problems);
}

// The checks above are only as good as the table's refusals: a table of two modules.
TEST(LayerTable, RefusesWhatItDoesNotAllow) {
  LayerTable table;
  std::string error;
  // Line order is part of this data: commonLib/low stands before commonLib/high, so
  // "commlib:above" lets high use low and refuses the reverse.
  ASSERT_TRUE(table.parse(R"(
    module platform          platform
    module commonLib/include records
    module commonLib/low     commlib
    module commonLib/high    commlib
    module commonLib/Print   plugin
    module commonLib/Other   plugin
    module console/Models    console
    module console/Access    device-access
    module tests/*           cross-test
    uses commlib       -> platform records commlib:above
    uses plugin        -> platform records commlib
    uses console       -> platform records
    uses device-access -> platform records console
    third commlib      -> uuid
    third test         -> *
    package uuid       PkgConfig::UUID <uuid/
    through device-access: velmora/print_status_binding.h
  )",
                          &error))
      << error;
  // Dereferences moduleOf() unchecked, so each path given to it must lie in a module of the table
  // above.
  auto at = [&](const std::string& path) {
    return Place{*table.moduleOf(path), table.partOf(*table.moduleOf(path), path), path};
  };
  // Each row is one edge with the expected verdict; header is filled in just for the rows that
  // exercise the "through" rule.
  struct Case {
    const char* from;
    const char* to;
    const char* header;
    bool refused;
  } cases[] = {
      {"commonLib/high/src/a.cpp", "commonLib/low/include/low/a.h", "", false},
      {"commonLib/low/src/a.cpp", "commonLib/high/include/high/a.h", "", true},  // against the order
      {"commonLib/Print/src/a.cpp", "commonLib/Other/include/o.h", "", true},    // plug-in to plug-in
      {"commonLib/Print/src/a.cpp", "commonLib/low/src/private.h", "", true},    // another module's src/
      {"commonLib/Print/src/a.cpp", "commonLib/low/testing/include/f.h", "",
       true},  // a double in product code
      {"commonLib/Print/tests/a.cpp", "commonLib/low/testing/include/f.h", "", false},
      {"commonLib/Print/src/a.cpp", "commonLib/Print/tests/t.h", "", true},  // product code, own tests
      {"console/Models/src/a.cpp", "commonLib/include/velmora/print_status_binding.h",
       "velmora/print_status_binding.h", true},
      {"console/Access/src/a.cpp", "commonLib/include/velmora/print_status_binding.h",
       "velmora/print_status_binding.h", false},
      {"tests/new/a.cpp", "commonLib/Other/include/o.h", "", false},
      {"tests/new/a.cpp", "commonLib/Other/src/o.h", "", true},
  };
  // Compares whether there was a refusal, not its wording, so messages can change without touching
  // the rows.
  for (const Case& c : cases)
    EXPECT_EQ(table.refuses(at(c.from), at(c.to), c.header).has_value(), c.refused)
        << c.from << " -> " << c.to;
  // The optional holds the reason for a refusal, so EXPECT_FALSE means the package is allowed.
  EXPECT_FALSE(table.refusesPackage(at("commonLib/low/src/a.cpp"), "uuid"));
  EXPECT_TRUE(table.refusesPackage(at("commonLib/Print/src/a.cpp"), "uuid"));
  // Plug-ins have no "third" line; their tests get uuid through "third test -> *".
  EXPECT_FALSE(table.refusesPackage(at("commonLib/Print/tests/a.cpp"), "uuid"));
  EXPECT_EQ(table.packageOfInclude("uuid/uuid.h"), "uuid");
  EXPECT_EQ(table.packageOfLinkItem("PkgConfig::UUID"), "uuid");
  EXPECT_EQ(table.moduleOf("tests/new/a.cpp")->folder, "tests/new");
  // Listing console/Models and console/Access makes "console" an area, but not a module that would
  // take in unknown children.
  EXPECT_FALSE(table.moduleOf("console/Unknown/a.cpp"));
  // A misspelt keyword must fail the parse, as a rule skipped in silence would change what the
  // table allows.
  EXPECT_FALSE(table.parse("modul platform platform", &error));
}

}  // namespace
}  // namespace velmora::layering::test
