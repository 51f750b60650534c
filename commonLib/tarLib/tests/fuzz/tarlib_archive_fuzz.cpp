// Archives as printers and downloads hand them over: listed, their type string read, expanded
// into a folder (then again over what the first expansion made, permissions restored), and
// rewritten in word order. Nothing may be made outside the destination or as anything but a file
// or a folder, nothing at all from an archive with a damaged header, and a rewritten archive
// holds the same entries.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "comlog/log_drop.h"
#include "fuzz_support.h"
#include "fuzz_temp_dir.h"
#include "tarLib/tar_lib.h"

namespace {

namespace fs = std::filesystem;
namespace tar = velmora::tarlib;

constexpr int kMaxDepth = 64;

// Every item below folder, as paths relative to root; each must be a file or a folder. Folders
// are opened up first: restored permissions may have closed them.
void collect(const fs::path& root, const fs::path& folder, int depth, std::set<std::string>* items) {
  fuzzCheck(depth < kMaxDepth, "expanded folders nest no deeper than a stored name allows");
  std::error_code error;
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, error);
  for (const fs::directory_entry& item : fs::directory_iterator(folder, error)) {
    const fs::file_status status = item.symlink_status();
    fuzzCheck(fs::is_regular_file(status) || fs::is_directory(status), "only files and folders are made");
    items->insert(fs::relative(item.path(), root).string());
    if (fs::is_directory(status)) collect(root, item.path(), depth + 1, items);
  }
}

// What a stored name makes: itself and its folders, without "./" steps or a trailing "/".
void addMade(std::string name, std::set<std::string>* made) {
  while (name.rfind("./", 0) == 0) name.erase(0, 2);
  if (!name.empty() && name.back() == '/') name.pop_back();
  for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
    made->insert(name.substr(0, slash));
  if (!name.empty() && name != ".") made->insert(name);
}

void checkExpansion(const fs::path& destination, int listed, const std::vector<std::string>& names) {
  std::set<std::string> items;
  collect(destination, destination, 0, &items);
  if (listed != tar::kTarSuccess) {
    fuzzCheck(items.empty(), "nothing is made from an archive whose headers do not all read");
    return;
  }
  std::set<std::string> made;
  for (const std::string& name : names) addMade(name, &made);
  for (const std::string& item : items)
    fuzzCheck(made.count(item) == 1, "only what the archive names is made");
}

std::vector<std::string> typeNames(const std::vector<std::pair<std::string, std::string>>& types) {
  std::vector<std::string> names;
  for (const auto& [name, type] : types) names.push_back(name);
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Every refusal is logged, with what the archive holds in the line.
  velmora::comlog::test::dropLogLines();
  const fs::path scratch = fuzzTempDir();
  const fs::path archive = scratch / "in.tar", destination = scratch / "out", remade = scratch / "remade.tar";
  writeFuzzFile(archive, data, size);

  std::vector<std::string> names;
  const int listed = tar::getArchivedPathList(archive, &names);
  std::string type;
  if (tar::getMinipopType(archive, &type) == tar::kTarSuccess)
    fuzzCheck(type.size() <= 153, "the type string fits");

  fs::create_directory(destination);
  std::vector<std::pair<std::string, std::string>> types;
  const int expanded = tar::expandTarFile(archive, destination, 0, &types);
  if (expanded == tar::kTarSuccess) {
    fuzzCheck(listed == tar::kTarSuccess, "an archive that expands lists");
    fuzzCheck(typeNames(types) == names, "expansion names the entries the list names");
  }
  checkExpansion(destination, listed, names);
  tar::expandTarFile(archive, destination, tar::kTarRestorePermissions, nullptr);
  checkExpansion(destination, listed, names);

  if (listed == tar::kTarSuccess &&
      tar::remakeTarFile(archive, remade, {"MIT", "HMI", "HMN"}, 1) == tar::kTarSuccess) {
    std::vector<std::string> reordered;
    fuzzCheck(tar::getArchivedPathList(remade, &reordered) == tar::kTarSuccess, "a rewritten archive lists");
    std::vector<std::string> before = names;
    std::sort(before.begin(), before.end());
    std::sort(reordered.begin(), reordered.end());
    fuzzCheck(reordered == before, "a rewritten archive holds the same entries");
  }

  std::set<std::string> opened;
  collect(destination, destination, 0, &opened);  // opens every folder for the removal
  std::error_code ignored;
  fs::remove_all(destination, ignored);
  fs::remove(remade, ignored);
  std::set<std::string> left;
  for (const fs::directory_entry& item : fs::directory_iterator(scratch)) left.insert(item.path().filename());
  fuzzCheck(left == std::set<std::string>{"in.tar"}, "no temporary file is left beside the archive");
  return 0;
}
