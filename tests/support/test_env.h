#pragma once
// Per-test isolation of the user's folders, and small helpers shared by the test suites.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Whether the suite is built under a sanitizer: GCC says so with a macro, clang as a feature.
#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define VELMORA_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELMORA_TEST_TSAN 1
#endif
#endif

namespace velmora::test {

#ifdef VELMORA_TEST_ASAN
inline constexpr bool kUnderAddressSanitizer = true;
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif
#ifdef VELMORA_TEST_TSAN
inline constexpr bool kUnderThreadSanitizer = true;
#else
inline constexpr bool kUnderThreadSanitizer = false;
#endif
#undef VELMORA_TEST_ASAN
#undef VELMORA_TEST_TSAN

// Makes a fresh folder and points HOME, XDG_DATA_HOME, XDG_CACHE_HOME, XDG_CONFIG_HOME,
// XDG_RUNTIME_DIR, TMPDIR and VELMORA_SYSTEM_SUPPORT into it. Returns the folder.
std::filesystem::path isolateUserFolders(const std::string& label);

// The folder made by the last isolateUserFolders() of this process.
const std::filesystem::path& currentTestRoot();

// Removes the folder of the last isolation unless VELMORA_KEEP_TEST_FILES is set.
void removeIsolatedFolders();

// Gives every test of the process its own user folders (isolateUserFolders before it starts,
// removeIsolatedFolders after it ends); the test mains install it.
void installPerTestIsolation();

// Reads a whole file; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);

// Writes a whole file, creating parent folders.
void writeFile(const std::filesystem::path& path, const std::string& content);

// The first line of text that holds needle, without its line break; empty when none does.
std::string lineContaining(const std::string& text, const std::string& needle);

// Padded Base64 of the bytes, written here and not taken from the product, so that a test checks
// what the product decodes against an encoding of its own.
std::string base64(const std::string& bytes);

// Runs a shell command line; its standard output and error together, and its wait status in
// *status (-1 when it could not be started).
std::string runShell(const std::string& command, int* status);

// Empty when every tool is there and a private network, mount and PID namespace can be made
// (unshare); otherwise why not, for a skip.
std::string privateNamespaceUnavailable(const std::vector<std::string>& tools);

// Runs body(0) to body(count - 1) in as many child processes that start together (once all are
// forked); each child exits with what its body returns. True when every child ended with 0.
bool runInChildrenAtOnce(int count, const std::function<int(int index)>& body);

// Runs a permission case as an ordinary user: as it is when the test runs as one; as root (whom
// permissions do not bind, and which is how CI runs) in a child process that has dropped to the
// user and group "nobody" (65534). body gets a folder of its own that the user it runs as owns;
// the child reports its own failures, and the test fails when the child does. When that user
// cannot reach the folder (a folder above the test's temporary folder is closed to it), the case
// is skipped with the reason.
void runAsUnprivilegedUser(const std::function<void(const std::filesystem::path& folder)>& body);

// Copies the file at relative below from to the same place below a folder of the test that any
// user may pass through and read, and returns that folder: a case run as another user reads the
// copy where the original lies in folders closed to it (a checkout in a private folder).
std::filesystem::path copyForEveryUser(const std::filesystem::path& from,
                                       const std::filesystem::path& relative);

}  // namespace velmora::test
