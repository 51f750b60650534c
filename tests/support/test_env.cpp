/*
 * Gives gtest cases their own tree of user folders through a listener, and supplies helpers for
 * files, shell commands and child processes. isolateUserFolders() redirects the environment and
 * records the new root in rootSlot(); removal and the permission helpers work from that root, so
 * an isolation has to come before them. The environment belongs to the whole process, and shells
 * and children started later inherit it.
 */
#include "test_env.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace velmora::test {

namespace {
class IsolationListener : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo& info) override {
    isolateUserFolders(std::string(info.test_suite_name()) + "." + info.name());
  }
  void OnTestEnd(const ::testing::TestInfo&) override { removeIsolatedFolders(); }
};
}  // namespace

// The listener list takes ownership of the object, so nothing here deletes it.
void installPerTestIsolation() {
  ::testing::UnitTest::GetInstance()->listeners().Append(new IsolationListener);
}
namespace {

// Empty before the first isolation and again after a removal.
fs::path& rootSlot() {
  static fs::path root;
  return root;
}

// The temporary folder the test run itself was given, before any isolation changed TMPDIR.
const fs::path& baseTemporaryFolder() {
  // Read once, at the first isolation and before its setenv(); reading TMPDIR anew would place
  // each root inside the previous test's folder.
  static const fs::path base = [] {
    const char* t = std::getenv("TMPDIR");
    return fs::path(t && *t ? t : "/tmp");
  }();
  return base;
}

// A label becomes a single path component: "Suite/0.Case" gives "Suite_0_Case", where the slash
// would otherwise name a subfolder.
std::string sanitized(const std::string& label) {
  std::string out;
  for (char c : label) out += (std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  return out.substr(0, 80);
}

}  // namespace

fs::path isolateUserFolders(const std::string& label) {
  std::string templ = (baseTemporaryFolder() / ("velmora-test-" + sanitized(label) + "-XXXXXX")).string();
  // mkdtemp() replaces the X's in place, so templ holds the real folder name afterwards.
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed for " + templ);
  fs::path root(templ);
  const struct {
    const char* var;
    const char* sub;
  } folders[] = {{"HOME", "home"},
                 {"XDG_DATA_HOME", "home/.local/share"},
                 {"XDG_CACHE_HOME", "home/.cache"},
                 {"XDG_CONFIG_HOME", "home/.config"},
                 {"XDG_RUNTIME_DIR", "run"},
                 {"TMPDIR", "tmp"},
                 {"VELMORA_SYSTEM_SUPPORT", "system"}};
  for (const auto& f : folders) {
    fs::path p = root / f.sub;
    fs::create_directories(p);
    // Sets 0700 whatever the umask left; parents made on the way, such as home/.local, keep their
    // default mode.
    fs::permissions(p, fs::perms::owner_all, fs::perm_options::replace);
    setenv(f.var, p.c_str(), 1);
  }
  rootSlot() = root;
  return root;
}

const fs::path& currentTestRoot() { return rootSlot(); }

void removeIsolatedFolders() {
  if (rootSlot().empty() || std::getenv("VELMORA_KEEP_TEST_FILES")) return;
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing.
  fs::remove_all(rootSlot(), ec);
  rootSlot().clear();
}

// *status is encoded as by waitpid(): exit code 1 arrives as 256.
std::string runShell(const std::string& command, int* status) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) {
    *status = -1;
    return out;
  }
  // The pipe is drained before pclose() waits, since a command blocked on a full pipe would not
  // exit.
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  *status = pclose(p);
  return out;
}

std::string privateNamespaceUnavailable(const std::vector<std::string>& tools) {
  for (const std::string& tool : tools)
    if (access(tool.c_str(), X_OK) != 0) return tool + " is missing";
  // A trial run, because a present unshare may still be denied by the kernel or a container;
  // timeout bounds it.
  int status = 0;
  const std::string out =
      runShell("timeout 10 unshare --net --mount --pid --fork --mount-proc true", &status);
  if (status != 0) return "no private namespace can be made here (" + out + ")";
  return {};
}

std::string base64(const std::string& bytes) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // The cast stops bytes from 0x80 up being sign-extended over the group. "Ma" gives 0x4D6100,
    // indices 19, 22 and 4, hence "TWE=".
    uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 2]);
    out += alphabet[(group >> 18) & 63];
    out += alphabet[(group >> 12) & 63];
    out += i + 1 < bytes.size() ? alphabet[(group >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? alphabet[group & 63] : '=';
  }
  return out;
}

// A missing file and an empty one give the same result.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void writeFile(const fs::path& path, const std::string& content) {
  // A bare file name has no parent to create.
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

std::string lineContaining(const std::string& text, const std::string& needle) {
  const size_t found = text.find(needle);
  if (found == std::string::npos) return {};
  // In "a\r\nbcd\r\ne" with needle "c", found is 4, the previous break is at 2 and the end at 6,
  // giving "bcd".
  const size_t previous = text.rfind('\n', found);
  const size_t begin = previous == std::string::npos ? 0 : previous + 1;
  const size_t end = text.find_first_of("\r\n", found);
  return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

bool runInChildrenAtOnce(int count, const std::function<int(int index)>& body) {
  int go[2];
  if (pipe(go) != 0) return false;
  // Output still buffered at fork() would be written again by each child.
  fflush(nullptr);
  std::vector<pid_t> children;
  for (int i = 0; i < count; ++i) {
    const pid_t pid = fork();
    // Children already forked are still released and reaped below; the short count makes the
    // result false.
    if (pid < 0) break;
    if (pid == 0) {
      // The read below sees end of file only when no write end is open, including this inherited
      // copy.
      close(go[1]);
      char byte;
      if (read(go[0], &byte, 1) != 0) _exit(3);  // starts when the parent closes its end
      const int result = body(i);
      fflush(nullptr);
      _exit(result);
    }
    children.push_back(pid);
  }
  close(go[0]);
  close(go[1]);
  bool allPassed = static_cast<int>(children.size()) == count;
  for (pid_t pid : children) {
    int status = 0;
    // waitpid() stands first in the condition so that every child is reaped even after a failure.
    allPassed = waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && allPassed;
  }
  return allPassed;
}

namespace {
constexpr uid_t kNobody = 65534;
// Exit codes apart from 0 and 1, with which the child reports a passed or failed body.
constexpr int kDropFailed = 2;
constexpr int kFolderOutOfReach = 3;
}  // namespace

void runAsUnprivilegedUser(const std::function<void(const fs::path& folder)>& body) {
  const fs::path folder = currentTestRoot() / "unprivileged";
  fs::create_directories(folder);
  if (geteuid() != 0) {
    body(folder);
    return;
  }
  // The user must reach its folder: the test's root folder becomes passable, not readable.
  ASSERT_EQ(chmod(currentTestRoot().c_str(), 0711), 0);
  ASSERT_EQ(chown(folder.c_str(), kNobody, kNobody), 0);
  fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Groups go first, while the process is still root; after setresuid() it could no longer
    // change them. Setting the saved ids too leaves no way back to root.
    if (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
        setresuid(kNobody, kNobody, kNobody) != 0 || geteuid() != kNobody) {
      _exit(kDropFailed);
    }
    if (access(folder.c_str(), R_OK | W_OK | X_OK) != 0) _exit(kFolderOutOfReach);
    body(folder);
    fflush(nullptr);
    // Failures recorded in the child stay in its own memory, so the exit code carries them to the
    // parent.
    _exit(testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Back to the mode mkdtemp() gave the root.
  chmod(currentTestRoot().c_str(), 0700);
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (code == kFolderOutOfReach)
    GTEST_SKIP() << "the case as user nobody: it cannot reach " << folder
                 << " (a folder above the test's temporary folder is closed to other users)";
  EXPECT_EQ(code, 0) << "the case as user nobody: "
                     << (code == kDropFailed ? "could not drop to it" : "failed");
}

// relative must be a relative path without "..", as the climb below ends only on meeting shared.
// The root above stays closed until runAsUnprivilegedUser() opens it for its child.
fs::path copyForEveryUser(const fs::path& from, const fs::path& relative) {
  const fs::path shared = currentTestRoot() / "for-every-user";
  const fs::path copy = shared / relative;
  fs::create_directories(copy.parent_path());
  fs::copy_file(from / relative, copy, fs::copy_options::overwrite_existing);
  // For "a/b.so" this opens for-every-user/a, then for-every-user, since each folder on the way
  // needs the execute bit to be passed.
  for (fs::path folder = copy.parent_path();; folder = folder.parent_path()) {
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    if (folder == shared) break;
  }
  fs::permissions(copy, fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);
  return shared;
}

}  // namespace velmora::test
