#include "kept_connection.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "logsink/logsink.h"

namespace velmora::picott::kept {
namespace {

using KeptClock = std::chrono::steady_clock;

std::atomic<bool> g_forkedChild{false};
[[maybe_unused]] const int g_forkWatch =
    pthread_atfork(nullptr, nullptr, [] { g_forkedChild.store(true, std::memory_order_relaxed); });

struct Kept {
  CURLSH* share = nullptr;
  std::thread::id owner;
  KeptClock::time_point since;
};

// The kept connections, one per printer address and so at most one per thread, and the thread
// that closes those left unused. Made on first use and never destroyed: workers may still query
// while the exit handlers run.
class Keeping {
 public:
  static Keeping& shared() {
    static Keeping* const keeping = new Keeping;
    return *keeping;
  }

  // Out of keeping: the share kept for url by this thread, or null; what else this thread or
  // another kept in its way is put into doomed.
  CURLSH* takeOut(const std::string& url, std::vector<CURLSH*>& doomed) {
    const std::thread::id self = std::this_thread::get_id();
    std::lock_guard lock(mutex_);
    dropOwnedLocked(self, url, doomed);
    const auto found = byUrl_.find(url);
    if (found == byUrl_.end()) return nullptr;
    const Kept kept = found->second;
    byUrl_.erase(found);
    if (kept.owner == self) {
      byOwner_.erase(self);
      return kept.share;
    }
    byOwner_.erase(kept.owner);
    doomed.push_back(kept.share);
    return nullptr;
  }

  // False when it cannot be kept (no thread to close it in time): the caller closes it.
  bool keep(const std::string& url, CURLSH* share, std::vector<CURLSH*>& doomed) {
    const std::thread::id self = std::this_thread::get_id();
    std::lock_guard lock(mutex_);
    if (!closerStarted_ && !startCloserLocked()) return false;
    bool wasEmpty = false;
    try {
      dropOwnedLocked(self, std::string(), doomed);
      if (const auto found = byUrl_.find(url); found != byUrl_.end()) {  // kept meanwhile by another
        doomed.push_back(found->second.share);
        byOwner_.erase(found->second.owner);
        byUrl_.erase(found);
      }
      wasEmpty = byUrl_.empty();
      byUrl_[url] = Kept{share, self, KeptClock::now()};
      byOwner_[self] = url;
    } catch (...) {
      byUrl_.erase(url);
      return false;
    }
    if (wasEmpty) wake_.notify_one();  // else it wakes on its own before this one is due
    return true;
  }

  void dropOwned(std::vector<CURLSH*>& doomed) {
    std::lock_guard lock(mutex_);
    dropOwnedLocked(std::this_thread::get_id(), std::string(), doomed);
  }

 private:
  // This thread's kept connection unless it is to `except`.
  void dropOwnedLocked(std::thread::id self, const std::string& except, std::vector<CURLSH*>& doomed) {
    const auto owned = byOwner_.find(self);
    if (owned == byOwner_.end() || owned->second == except) return;
    const auto found = byUrl_.find(owned->second);
    if (found != byUrl_.end()) {
      doomed.push_back(found->second.share);
      byUrl_.erase(found);
    }
    byOwner_.erase(owned);
  }

  bool startCloserLocked() {
    if (closerFailed_) return false;
    try {
      std::thread closer([this] { closeUnused(); });
      pthread_setname_np(closer.native_handle(), "picott-kept");
      closer.detach();
      closerStarted_ = true;
    } catch (...) {
      COMLOG_E(0, "picott: no thread closes kept connections: each query's connection ends with it");
      closerFailed_ = true;
    }
    return closerStarted_;
  }

  [[noreturn]] void closeUnused() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);  // signals are the application's main thread's
    std::vector<CURLSH*> doomed;
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return !byUrl_.empty(); });
        wake_.wait_for(lock, kKeptIdle / 4);
        const auto oldest = KeptClock::now() - kKeptIdle;
        for (auto it = byUrl_.begin(); it != byUrl_.end();) {
          if (it->second.since > oldest) {
            ++it;
            continue;
          }
          try {
            doomed.push_back(it->second.share);
          } catch (const std::bad_alloc&) {
            curl_share_cleanup(it->second.share);  // here, rather than kept for good
          }
          byOwner_.erase(it->second.owner);
          it = byUrl_.erase(it);
        }
      }
      for (CURLSH* share : doomed) curl_share_cleanup(share);
      doomed.clear();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::unordered_map<std::string, Kept> byUrl_;
  std::unordered_map<std::thread::id, std::string> byOwner_;
  bool closerStarted_ = false;
  bool closerFailed_ = false;
};

void closeAll(const std::vector<CURLSH*>& shares) {
  for (CURLSH* share : shares)
    if (curl_share_cleanup(share) != CURLSHE_OK) COMLOG_E(0, "picott: a kept connection could not be closed");
}

// Closes the thread's kept connection as the thread ends rather than a moment later.
struct ThreadEnd {
  bool kept = false;
  ~ThreadEnd() {
    if (kept) dropThisThreads();
  }
};
thread_local ThreadEnd t_threadEnd;

}  // namespace

// Room for what one call closes is made before any entry is taken out, so that none is lost to a
// failed allocation.
constexpr size_t kClosedByOneCall = 2;

CURLSH* take(const std::string& url) {
  if (g_forkedChild.load(std::memory_order_relaxed)) return nullptr;
  std::vector<CURLSH*> doomed;
  CURLSH* share = nullptr;
  try {
    doomed.reserve(kClosedByOneCall);
    share = Keeping::shared().takeOut(url, doomed);
  } catch (const std::bad_alloc&) {
  }
  closeAll(doomed);
  return share ? share : connectionShare();
}

CURLSH* connectionShare() {
  CURLSH* share = curl_share_init();
  if (share && curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) != CURLSHE_OK) {
    curl_share_cleanup(share);
    return nullptr;
  }
  return share;
}

void giveBack(const std::string& url, CURLSH* share, bool clean) {
  std::vector<CURLSH*> doomed;
  bool kept = false;
  if (clean) {
    try {
      doomed.reserve(kClosedByOneCall + 1);
      kept = Keeping::shared().keep(url, share, doomed);
    } catch (const std::bad_alloc&) {
    }
  }
  if (!kept && curl_share_cleanup(share) != CURLSHE_OK)
    COMLOG_E(0, "picott: a kept connection could not be closed");
  t_threadEnd.kept = t_threadEnd.kept || kept;
  closeAll(doomed);
}

void dropThisThreads() {
  if (g_forkedChild.load(std::memory_order_relaxed)) return;
  std::vector<CURLSH*> doomed;
  try {
    doomed.reserve(kClosedByOneCall);
    Keeping::shared().dropOwned(doomed);
  } catch (const std::bad_alloc&) {
  }
  closeAll(doomed);
}

}  // namespace velmora::picott::kept
