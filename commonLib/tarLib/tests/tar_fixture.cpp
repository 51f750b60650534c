/*
 * Builds ustar archives in memory and gives the tests small tools for files and child programs.
 * rawArchive joins one rawHeader block per entry with its content, and rawHeader ends in
 * fixChecksum, so even a header with false fields carries a matching checksum. Tests that patch a
 * finished archive call fixChecksum again for each header they touched. The rest sets up or reads
 * back trees on disk without following symbolic links at the given path.
 */
#include "tar_fixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "test_env.h"

extern char** environ;

namespace velmora::tarlib::test {

void fixChecksum(std::string* archive, size_t offset) {
  char* h = archive->data() + offset;
  // The sum counts its own eight bytes as spaces. Six octal digits are enough, as 512 * 255 =
  // 130560 is 377000 octal; snprintf adds a NUL and the eighth byte stays a space.
  std::memset(h + 148, ' ', 8);
  unsigned sum = 0;
  for (size_t i = 0; i < 512; ++i) sum += static_cast<unsigned char>(h[i]);
  std::snprintf(h + 148, 8, "%06o", sum);
}

std::string rawHeader(const RawEntry& entry, const std::string& type) {
  std::string h(512, '\0');
  std::memcpy(h.data(), entry.name.data(), std::min<size_t>(entry.name.size(), 100));
  std::memcpy(h.data() + 100, entry.typeflag == '5' ? "0000755" : "0000644", 7);
  std::memcpy(h.data() + 108, "0000000", 7);
  std::memcpy(h.data() + 116, "0000000", 7);
  const uint64_t size = entry.declaredSize != UINT64_MAX ? entry.declaredSize : entry.content.size();
  // Raw bytes go in unchecked and without a terminator, so a test can fill all 12.
  if (!entry.sizeField.empty()) {
    std::memcpy(h.data() + 124, entry.sizeField.data(), std::min<size_t>(entry.sizeField.size(), 12));
  } else {
    std::snprintf(h.data() + 124, 12, "%011llo", static_cast<unsigned long long>(size));
  }
  std::snprintf(h.data() + 136, 12, "%011o", 1700000000u);
  h[156] = entry.typeflag;
  std::memcpy(h.data() + 157, entry.linkname.data(), std::min<size_t>(entry.linkname.size(), 100));
  std::memcpy(h.data() + 257, "ustar", 6);
  std::memcpy(h.data() + 263, "00", 2);
  // The prefix field starts at 345; leaving that byte NUL makes standard readers see an empty
  // prefix.
  std::memcpy(h.data() + 346, type.data(), std::min<size_t>(type.size(), 154));
  fixChecksum(&h, 0);
  return h;
}

std::string rawArchive(const std::vector<RawEntry>& entries, int endBlocks, const std::string& type) {
  std::string out;
  for (size_t i = 0; i < entries.size(); ++i) {
    out += rawHeader(entries[i], i == 0 ? type : std::string());
    out += entries[i].content;
    // Pads by the real content, not the declared size: 3 bytes get 509 zeros, 512 get none thanks
    // to the outer remainder.
    out.append((512 - entries[i].content.size() % 512) % 512, '\0');
  }
  out.append(static_cast<size_t>(endBlocks) * 512, '\0');
  return out;
}

void writeFileAt(const fs::path& path, const std::string& content, int64_t mtime) {
  velmora::test::writeFile(path, content);
  struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

int64_t mtimeOf(const fs::path& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? st.st_mtim.tv_sec : -1;
}

unsigned permissionsOf(const fs::path& path) {
  struct stat st {};
  // The failure value lies outside 07777, so it equals no real mode.
  return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFFFFFFu;
}

std::vector<std::pair<std::string, std::string>> snapshot(const fs::path& root) {
  std::vector<std::pair<std::string, std::string>> items;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(item.path(), root).string();
    // Links are tested first because is_directory follows them and would report a linked folder as
    // a plain one.
    if (item.is_symlink()) {
      items.emplace_back(name, "-> " + fs::read_symlink(item.path()).string());
    } else if (item.is_directory()) {
      items.emplace_back(name, "/");
    } else {
      items.emplace_back(name, velmora::test::readFile(item.path()));
    }
  }
  std::sort(items.begin(), items.end());
  return items;
}

int runProgram(const std::vector<std::string>& argv, const fs::path& outFile) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only standard output is redirected; error messages still reach the test's own stderr.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.empty() ? "/dev/null" : outFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  // A program ended by a signal has no exit status and also yields -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace velmora::tarlib::test
