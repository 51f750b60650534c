// Named locks: lock files in the per-user temporary folder, in a folder named after the
// application, held with flock (a dead holder frees them at once) and polled every 30 ms.
#include <new>
#include <string>

#include "CommonUtil/CommonUtil.h"
#include "platform/bundle.h"
#include "platform/folders.h"
#include "platform/hash.h"
#include "platform/named_lock.h"
#include "platform/paths.h"

namespace {

constexpr unsigned kPollMs = 30;

}  // namespace

namespace CommonUtil {

std::string GetHashFilePath(const char* text, const char* folder) {
  if (!text || !folder || !velmora::platform::isSafeFileName(folder)) return {};
  const std::string temporary = velmora::platform::temporaryDirectory();
  if (temporary.empty()) return {};
  return temporary + folder + "/" + std::to_string(velmora::platform::fnv1a64(text));
}

int lock(const char* name, void** handle, uint32_t timeoutMs, bool /*flag*/) {
  if (!name || !handle) return 3;
  try {
    const velmora::platform::MainBundle& bundle = velmora::platform::mainBundle();
    // Processes of one application meet at one file; other applications never share it.
    const std::string path =
        GetHashFilePath((bundle.bundlePath + "/" + name).c_str(),
                        velmora::platform::mainBundleIdentifierOrExecutableName().c_str());
    if (path.empty()) return 2;
    auto* held = new (std::nothrow) velmora::platform::QueuedFileLock;
    if (!held) return 2;
    const velmora::platform::LockResult result = held->lock(path, timeoutMs, kPollMs);
    if (result == velmora::platform::LockResult::Held) {
      *handle = held;
      return 0;
    }
    delete held;
    return result == velmora::platform::LockResult::TimedOut ? 1 : 2;
  } catch (...) {
    return 2;
  }
}

bool unlock(void* const& handle) {
  delete static_cast<velmora::platform::QueuedFileLock*>(handle);
  return true;
}

}  // namespace CommonUtil
