#pragma once
// The include and link graph of a configured tree: what each compiled file includes (from the
// sources, resolved with the file's own include path from compile_commands.json) and what each
// target links (the dump the build writes, link_graph.txt).

#include <string>
#include <vector>

namespace velmora::layering {

struct CompiledFile {
  std::string file;                    // absolute
  std::string ownerFolder;             // folder (relative to the tree) of the target that compiles it
  std::vector<std::string> quoteDirs;  // -iquote
  std::vector<std::string> dirs;       // -I, then -isystem
};

struct Include {
  std::string spelled;  // as written between the quotes or angle brackets
  bool angle = false;
};

struct Target {
  std::string name;
  std::string type;                     // STATIC_LIBRARY, EXECUTABLE, INTERFACE_LIBRARY, ...
  std::string folder;                   // absolute source folder of its CMakeLists.txt
  std::vector<std::string> linkTokens;  // names found in LINK_LIBRARIES and INTERFACE_LINK_LIBRARIES
  std::vector<std::string> objectsOf;   // targets whose objects it compiles in ($<TARGET_OBJECTS:..>)
};

// Every translation unit of compile_commands.json; false with the reason in *error.
bool readCompileCommands(const std::string& buildDir, std::vector<CompiledFile>* out, std::string* error);

// Every target of link_graph.txt; false with the reason in *error.
bool readLinkGraph(const std::string& path, std::vector<Target>* out, std::string* error);

// The #include lines of a source text.
std::vector<Include> includesOf(const std::string& text);

// Where the compiler finds an include of the file `includer` (absolute) compiled as `unit`;
// empty when no folder of the include path holds it (a system header).
std::string resolve(const Include& include, const std::string& includer, const CompiledFile& unit);

}  // namespace velmora::layering
