#pragma once
// Fixtures of the tar library tests: raw archives built byte by byte (so that damaged and
// hostile ones can be made), small trees on disk, and a runner for GNU tar.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace velmora::tarlib::test {

namespace fs = std::filesystem;

struct RawEntry {
  RawEntry(std::string entryName, std::string entryContent = {}, char type = '0', std::string link = {},
           std::string size = {}, uint64_t declared = UINT64_MAX)
      : name(std::move(entryName)),
        content(std::move(entryContent)),
        typeflag(type),
        linkname(std::move(link)),
        sizeField(std::move(size)),
        declaredSize(declared) {}

  std::string name;
  std::string content;
  char typeflag = '0';
  std::string linkname;
  std::string sizeField;               // replaces the size digits when not empty (12 bytes, as given)
  uint64_t declaredSize = UINT64_MAX;  // the size written when not UINT64_MAX
};

// One 512-byte ustar header with a valid checksum (summed the usual unsigned way).
std::string rawHeader(const RawEntry& entry, const std::string& type = {});
// Recomputes the checksum of the header at offset after a test changed it.
void fixChecksum(std::string* archive, size_t offset);
// Entries with their content, then endBlocks zero blocks.
std::string rawArchive(const std::vector<RawEntry>& entries, int endBlocks = 2, const std::string& type = {});

// Writes a file and sets its modification time (seconds since 1970).
void writeFileAt(const fs::path& path, const std::string& content, int64_t mtime);
int64_t mtimeOf(const fs::path& path);
unsigned permissionsOf(const fs::path& path);
// Every item below root as "relative name" -> content ("/" for folders), sorted.
std::vector<std::pair<std::string, std::string>> snapshot(const fs::path& root);

// Runs a program with arguments, no shell; its exit status, or -1. Output goes to outFile when
// given, else is dropped.
int runProgram(const std::vector<std::string>& argv, const fs::path& outFile = {});

}  // namespace velmora::tarlib::test
