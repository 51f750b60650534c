#include "transfer_loop.h"

#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "logsink/logsink.h"

namespace velmora::picott {

using LoopClock = std::chrono::steady_clock;

struct TransferLoop::Impl {
  int epoll = -1;
  int wake = -1;
  CURLM* multi = nullptr;
  std::atomic<int> active{0};  // transfers started and not yet released

  std::mutex queueMutex;
  LoopTransfer* queueHead = nullptr;  // linked through nextQueued, newest first

  // The loop's thread alone:
  bool timerSet = false;
  LoopClock::time_point timerDue;

  bool open();
  void close();
  void run();
  enum class Command { Add, Resume, Stop };
  // Queues what the transfer wants of the loop (a lock order: queueMutex, then the transfer's).
  void queue(LoopTransfer& transfer, Command command);
  void takeCommands();
  void finishDone();
  void release(LoopTransfer& transfer, CURLcode result);
  int waitMs() const;
};

namespace {

constexpr size_t kLoopsAtMost = TransferLoop::kLoopsAtMost;
constexpr int kEventsPerWait = 64;
constexpr const char* kThreadName = "picott-loop";  // as thread listings show it

// A forked child carries its transfers on its own threads: it has none of the loops' threads, and
// starting threads in the child of a threaded process is not safe.
std::atomic<bool> g_forkedChild{false};
[[maybe_unused]] const int g_forkWatch =
    pthread_atfork(nullptr, nullptr, [] { g_forkedChild.store(true, std::memory_order_relaxed); });

int onSocket(CURL*, curl_socket_t socket, int what, void* user, void* registered) {
  auto* loop = static_cast<TransferLoop::Impl*>(user);
  if (what == CURL_POLL_REMOVE) {
    if (registered) {
      epoll_ctl(loop->epoll, EPOLL_CTL_DEL, socket, nullptr);
      curl_multi_assign(loop->multi, socket, nullptr);
    }
    return 0;
  }
  epoll_event event{};
  event.data.fd = socket;
  event.events = ((what & CURL_POLL_IN) ? EPOLLIN : 0u) | ((what & CURL_POLL_OUT) ? EPOLLOUT : 0u);
  int op = registered ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
  if (epoll_ctl(loop->epoll, op, socket, &event) != 0) {
    op = errno == EEXIST ? EPOLL_CTL_MOD : errno == ENOENT ? EPOLL_CTL_ADD : -1;
    if (op < 0 || epoll_ctl(loop->epoll, op, socket, &event) != 0) {
      COMLOG_E(errno, "picott: a socket cannot be watched: %s", std::strerror(errno));
      return -1;  // libcurl ends the transfer
    }
  }
  if (!registered) curl_multi_assign(loop->multi, socket, loop);
  return 0;
}

int onTimer(CURLM*, long ms, void* user) {
  auto* loop = static_cast<TransferLoop::Impl*>(user);
  loop->timerSet = ms >= 0;
  if (ms >= 0) loop->timerDue = LoopClock::now() + std::chrono::milliseconds(ms);
  return 0;
}

// At the end of the answer's headers: a length beyond what the caller takes ends the transfer
// before any of its bytes are read.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<LoopTransfer*>(user);
  const size_t n = size * count;
  if (!isEndOfHeaders(data, n)) return n;
  const curl_off_t length = announcedAnswerLength(t->easy);
  std::lock_guard lock(t->mutex);
  t->headersEnded = true;
  t->announcedLength = length;
  return length > 0 && uint64_t(length) > t->limit ? 0 : n;
}

size_t onWrite(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<LoopTransfer*>(user);
  const size_t n = size * count;
  std::lock_guard lock(t->mutex);
  if (t->held.size() >= LoopTransfer::kHeldAtMost) {
    t->paused = true;  // libcurl keeps these bytes and hands them over again once resumed
    t->changed.notify_one();
    return CURL_WRITEFUNC_PAUSE;
  }
  try {  // nothing may be thrown through libcurl
    if (t->status == 0) {
      curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &t->status);
      char* type = nullptr;
      curl_easy_getinfo(t->easy, CURLINFO_CONTENT_TYPE, &type);
      t->contentType = type ? type : "";
    }
    t->held.append(data, n);
  } catch (...) {
    COMLOG_E(0, "picott: out of memory while taking the answer");
    t->outOfMemory = true;
    t->changed.notify_one();
    return 0;
  }
  if (t->wantsCaller()) t->changed.notify_one();
  return n;
}

void blockSignals() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);  // signals are the application's main thread's
}

}  // namespace

bool TransferLoop::Impl::open() {
  epoll = epoll_create1(EPOLL_CLOEXEC);
  wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  multi = curl_multi_init();
  if (epoll < 0 || wake < 0 || !multi) return false;
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = wake;
  if (epoll_ctl(epoll, EPOLL_CTL_ADD, wake, &event) != 0) return false;
  curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, onSocket);
  curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
  curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, onTimer);
  curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
  return true;
}

void TransferLoop::Impl::close() {
  if (multi) curl_multi_cleanup(multi);
  if (wake >= 0) ::close(wake);
  if (epoll >= 0) ::close(epoll);
}

int TransferLoop::Impl::waitMs() const {
  if (!timerSet) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(timerDue - LoopClock::now()).count();
  return int(std::clamp<long long>(left, 0, 60'000));
}

void TransferLoop::Impl::release(LoopTransfer& transfer, CURLcode result) {
  std::lock_guard lock(transfer.mutex);
  transfer.result = result;
  transfer.done = true;
  active.fetch_sub(1, std::memory_order_relaxed);
  transfer.changed.notify_all();  // under the lock: once it is released the caller may free it
}

void TransferLoop::Impl::queue(LoopTransfer& transfer, Command command) {
  {
    std::lock_guard queueLock(queueMutex);
    std::lock_guard lock(transfer.mutex);
    if (transfer.done) return;
    (command == Command::Add      ? transfer.addWanted
     : command == Command::Resume ? transfer.resumeWanted
                                  : transfer.stopWanted) = true;
    if (!transfer.queued) {
      transfer.queued = true;
      transfer.nextQueued = queueHead;
      queueHead = &transfer;
    }
  }
  const uint64_t one = 1;
  if (write(wake, &one, sizeof one) < 0) {  // only a full counter, which the loop is about to read
    COMLOG_D(errno, "picott: the transfer loop's wake-up: %s", std::strerror(errno));
  }
}

void TransferLoop::Impl::takeCommands() {
  uint64_t ignored = 0;
  (void)!read(wake, &ignored, sizeof ignored);  // one read takes the whole count
  LoopTransfer* next = nullptr;
  {
    std::lock_guard queueLock(queueMutex);
    next = std::exchange(queueHead, nullptr);
  }
  // Each transfer's wishes are taken together, whatever order they came in: an add before a
  // stop, a stop before all else.
  while (next) {
    LoopTransfer* transfer = next;
    bool add = false, resume = false, stop = false;
    {
      std::lock_guard lock(transfer->mutex);
      next = transfer->nextQueued;
      transfer->queued = false;
      if (transfer->done) {  // finished meanwhile: a caller that asked it to stop may free it now
        transfer->changed.notify_all();
        continue;
      }
      stop = transfer->stopWanted;
      add = std::exchange(transfer->addWanted, false) && !stop;
      resume = std::exchange(transfer->resumeWanted, false) && !stop;
    }
    if (add && curl_multi_add_handle(multi, transfer->easy) != CURLM_OK) {
      release(*transfer, CURLE_FAILED_INIT);
    } else if (stop) {
      curl_multi_remove_handle(multi, transfer->easy);
      release(*transfer, CURLE_ABORTED_BY_CALLBACK);
    } else if (resume) {
      curl_easy_pause(transfer->easy, CURLPAUSE_CONT);  // may hand the kept bytes over at once
    }
  }
}

void TransferLoop::Impl::finishDone() {
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
    if (message->msg != CURLMSG_DONE) continue;
    CURL* easy = message->easy_handle;
    const CURLcode result = message->data.result;
    LoopTransfer* transfer = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, reinterpret_cast<char**>(&transfer));
    curl_multi_remove_handle(multi, easy);
    if (transfer) release(*transfer, result);
  }
}

void TransferLoop::Impl::run() {
  blockSignals();
  epoll_event events[kEventsPerWait];
  int running = 0;
  for (;;) {
    const int n = epoll_wait(epoll, events, kEventsPerWait, waitMs());
    if (n < 0 && errno != EINTR) {
      COMLOG_E(errno, "picott: the transfer loop cannot wait: %s", std::strerror(errno));
      std::this_thread::sleep_for(std::chrono::milliseconds(10));  // rather than spin
    }
    for (int i = 0; i < n; ++i) {
      if (events[i].data.fd == wake) {
        takeCommands();
        continue;
      }
      int flags = 0;
      if (events[i].events & EPOLLIN) flags |= CURL_CSELECT_IN;
      if (events[i].events & EPOLLOUT) flags |= CURL_CSELECT_OUT;
      if (events[i].events & (EPOLLERR | EPOLLHUP)) flags |= CURL_CSELECT_ERR;
      curl_multi_socket_action(multi, events[i].data.fd, flags, &running);
    }
    if (timerSet && LoopClock::now() >= timerDue) {
      timerSet = false;
      curl_multi_socket_action(multi, CURL_SOCKET_TIMEOUT, 0, &running);
    }
    finishDone();
  }
}

namespace {

// The loops started so far, at most one per processor and never more than kLoopsAtMost. They are
// started as the transfers in flight need them, so that a console of a few printers does not hold
// the threads and descriptors of eight; made on first use and kept for the process's life (never
// destroyed: their threads run on).
struct StartedLoops {
  std::mutex starting;  // one start at a time; the loops already started are read without it
  TransferLoop* at[kLoopsAtMost] = {};
  std::atomic<size_t> count{0};
  std::atomic<size_t> most{std::clamp<size_t>(std::thread::hardware_concurrency(), 1, kLoopsAtMost)};
};

StartedLoops& startedLoops() {
  static StartedLoops* const loops = new StartedLoops;
  return *loops;
}

}  // namespace

TransferLoop* TransferLoop::startAnother(size_t seen) {
  StartedLoops& loops = startedLoops();
  std::lock_guard lock(loops.starting);
  const size_t count = loops.count.load(std::memory_order_relaxed);
  if (count != seen) return loops.at[count - 1];  // another caller started one meanwhile
  if (count >= loops.most.load(std::memory_order_relaxed)) return nullptr;
  auto* impl = new (std::nothrow) Impl;
  try {
    if (!impl || !impl->open()) throw std::system_error(errno, std::generic_category());
    std::thread thread([impl] { impl->run(); });
    pthread_setname_np(thread.native_handle(), kThreadName);  // here: listed by name once started
    thread.detach();
  } catch (...) {
    COMLOG_E(errno, "picott: a transfer loop could not be started");
    if (impl) impl->close();
    delete impl;
    loops.most.store(count, std::memory_order_relaxed);  // not tried again for each transfer
    return nullptr;
  }
  loops.at[count] = new TransferLoop(impl);
  loops.count.store(count + 1, std::memory_order_release);
  return loops.at[count];
}

TransferLoop* TransferLoop::leastBusy() {
  if (g_forkedChild.load(std::memory_order_relaxed)) return nullptr;
  StartedLoops& loops = startedLoops();
  const size_t count = loops.count.load(std::memory_order_acquire);
  TransferLoop* least = nullptr;
  int fewest = 0;
  for (size_t i = 0; i < count; ++i) {
    const int active = loops.at[i]->impl_->active.load(std::memory_order_relaxed);
    if (!least || active < fewest) {
      least = loops.at[i];
      fewest = active;
    }
  }
  if (least && (fewest < kTransfersBeforeAnotherLoop || count >= loops.most.load(std::memory_order_relaxed)))
    return least;
  TransferLoop* started = startAnother(count);
  return started ? started : least;
}

void TransferLoop::start(LoopTransfer& transfer) {
  curl_easy_setopt(transfer.easy, CURLOPT_PRIVATE, &transfer);
  curl_easy_setopt(transfer.easy, CURLOPT_WRITEFUNCTION, onWrite);
  curl_easy_setopt(transfer.easy, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(transfer.easy, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(transfer.easy, CURLOPT_HEADERDATA, &transfer);
  impl_->active.fetch_add(1, std::memory_order_relaxed);
  impl_->queue(transfer, Impl::Command::Add);
}

void TransferLoop::resume(LoopTransfer& transfer) { impl_->queue(transfer, Impl::Command::Resume); }

void TransferLoop::stop(LoopTransfer& transfer) {
  impl_->queue(transfer, Impl::Command::Stop);
  std::unique_lock lock(transfer.mutex);
  transfer.changed.wait(lock, [&] { return transfer.done && !transfer.queued; });
}

}  // namespace velmora::picott
