/*
 * Builds the online manual's address and opens it through a replaceable opener, by default a
 * spawned xdg-open. StartWebManual is the C entry: it checks the pointers, builds the address,
 * accepts only http and https, and passes it to the current opener, answering 1 or 0. Openers that
 * outlast their waiting time are kept in a mutex-guarded list and collected when a later spawn
 * begins, so the caller is not held up by a running browser.
 */
#include "web_manual.h"

#include <fcntl.h>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "admbase/web_manual_address.h"
#include "export.h"
#include "logsink/logsink.h"
#include "velmora/admutil_api.h"
#include "velmora/export_guard.h"

extern char** environ;

namespace velmora::admutil {
namespace {

// Atomic, so an opener can be swapped while another thread reads it.
std::atomic<UrlOpener> gOpener{&openWithXdgOpen};

// A desktop's opener hands the address on and exits at once; xdg-open's generic fallback runs
// the browser itself in the foreground and would hold the caller until the browser quits.
constexpr unsigned kOpenerWaitMs = 2000;
constexpr std::chrono::milliseconds kOpenerPoll{10};

std::mutex gPendingMutex;
std::vector<pid_t> gPendingOpeners;  // openers still running when their call returned

// Collects finished children, which would otherwise stay as zombies. With WNOHANG, waitpid gives 0
// for a running child, whose pid stays listed; its pid or -1 drops the entry.
void reapFinishedOpeners() {
  std::lock_guard<std::mutex> guard(gPendingMutex);
  std::erase_if(gPendingOpeners, [](pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) != 0;  // exited, or no longer ours
  });
}

}  // namespace

bool isWebAddress(const std::string& url) {
  return strncasecmp(url.c_str(), "http://", 7) == 0 || strncasecmp(url.c_str(), "https://", 8) == 0;
}

std::string GenerateWebManualURL(const char* baseUrl, const char* separator, const char* query,
                                 const char* model, const char* versionItem, uint16_t languageId,
                                 const char* contentItem, const char* pageItem) {
  // The model is the one pointer not required here; it goes on to webManualAddress as it is, null
  // included.
  if (!baseUrl || !separator || !query || !versionItem || !contentItem || !pageItem) {
    COMLOG_E(2, "received NULL pointer [%p,%p,%p,%p,%p,%p].", static_cast<const void*>(baseUrl),
             static_cast<const void*>(separator), static_cast<const void*>(query),
             static_cast<const void*>(versionItem), static_cast<const void*>(contentItem),
             static_cast<const void*>(pageItem));
    return {};
  }
  return admbase::webManualAddress(baseUrl, separator, query, model, versionItem, languageId, contentItem,
                                   pageItem);
}

bool spawnUrlOpener(const char* program, const std::string& url, unsigned waitMs) {
  reapFinishedOpeners();
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  // The child reads from /dev/null, so it cannot take input meant for the calling program.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // argv needs writable strings, hence the local copies. The address is one argument, so
  // characters such as & or ; reach the program unchanged.
  std::string name = program;
  std::string argument = url;
  char* argv[] = {name.data(), argument.data(), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error itself. Where a program that cannot run shows only as exit
  // status 127, the loop below turns that into false.
  if (spawned != 0) return false;
  // The steady clock keeps the wait right when the system time is changed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    // Death by a signal counts as failure, just like a nonzero exit status.
    if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // The child can no longer be waited for, for instance because SIGCHLD is ignored, so its
    // result is unknown and reported as failure.
    if (done < 0 && errno != EINTR) return false;
    // Tested after waitpid, so even a waitMs of 0 looks at the child once.
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(kOpenerPoll);
  }
  // Still running: it found a browser and runs it in the foreground. Reaped by a later call.
  std::lock_guard<std::mutex> guard(gPendingMutex);
  gPendingOpeners.push_back(pid);
  return true;
}

bool openWithXdgOpen(const std::string& url) { return spawnUrlOpener("xdg-open", url, kOpenerWaitMs); }

// Null becomes the default, so gOpener never holds null and StartWebManual can call it unchecked.
void setUrlOpener(UrlOpener opener) { gOpener.store(opener ? opener : &openWithXdgOpen); }

UrlOpener currentUrlOpener() { return gOpener.load(); }

}  // namespace velmora::admutil

extern "C" ADMUTIL_EXPORT int StartWebManual(void*, const char* baseUrl, const char* separator,
                                             const char* query, const char* model, const char* versionItem,
                                             uint16_t languageId, const char* contentItem,
                                             const char* pageItem) {
  return velmora::guardExport(
      0, 0,
      [&] {
        // GenerateWebManualURL makes the same test; doing it here logs the failure under the
        // exported name.
        if (!baseUrl || !separator || !query || !versionItem || !contentItem || !pageItem) {
          COMLOG_E(2, "StartWebManual received NULL pointer [%p,%p,%p,%p,%p,%p].",
                   static_cast<const void*>(baseUrl), static_cast<const void*>(separator),
                   static_cast<const void*>(query), static_cast<const void*>(versionItem),
                   static_cast<const void*>(contentItem), static_cast<const void*>(pageItem));
          return 0;
        }
        const std::string url = velmora::admutil::GenerateWebManualURL(
            baseUrl, separator, query, model, versionItem, languageId, contentItem, pageItem);
        if (url.empty()) return 0;
        // Checked on the finished address, so a file: address or another scheme never reaches the
        // desktop's opener.
        if (!velmora::admutil::isWebAddress(url)) {
          COMLOG_E(2, "StartWebManual refuses an address that is not http or https.");
          return 0;
        }
        if (!velmora::admutil::currentUrlOpener()(url)) {
          COMLOG_E(0, "NSWorkspace(openURL) in StartWebManual failed.");
          return 0;
        }
        return 1;
      },
      [](velmora::ExportFailure) { COMLOG_E(7, "memory allocation error."); });
}
