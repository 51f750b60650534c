#include "connection.h"

#include <openssl/crypto.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <utility>

#include "address.h"
#include "exchange.h"
#include "kept_connection.h"
#include "logsink/logsink.h"
#include "transfer_loop.h"

namespace velmora::picott {
namespace {

// libcurl puts a body given in memory into its first send when it is smaller than 64 KiB.
constexpr uint64_t kInitialSendBytes = 64 * 1024 - 1;
// How long a peer may take to end its HTTP answer after the multipart body is complete.
constexpr auto kEndOfAnswerGrace = std::chrono::milliseconds(100);
// The most of an error page that is read (and dropped).
constexpr uint64_t kErrorPageBytes = 65536;

// The open connections, by which a handle is known to be one. In shards, so that a thousand
// printers' workers opening and closing at once do not queue on one lock. Made on first use and
// never destroyed: an application's workers may still open and close connections while its exit
// handlers run.
struct alignas(64) LiveShard {
  std::mutex mutex;
  std::set<Connection*> connections;
};
constexpr size_t kLiveShards = 64;

LiveShard& liveShardOf(const void* handle) {
  static LiveShard* const live = new LiveShard[kLiveShards];
  const auto bits = reinterpret_cast<uintptr_t>(handle);
  return live[(bits >> 4 ^ bits >> 12) % kLiveShards];  // connections are at least 16 bytes apart
}

// libcurl and the OpenSSL under it are set up as the plug-in is loaded, on the loading thread and
// before any of its workers opens a connection: a worker that set them up itself raced the
// application's exit. OpenSSL keeps its state to the process's end, as it would free it in its exit
// handler under the workers still inside an exchange (or a TLS set-up of another module).
__attribute__((constructor)) void setUpCurl() {
  OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
  curl_global_init(CURL_GLOBAL_DEFAULT);
}

// Queries whose session sends one command and reads its answer: the plug-ins open one for each
// status, capability or configuration query.
bool isSingleCommand(const std::string& operation) {
  return operation == "GetStatus" || operation == "GetCapability" || operation == "GetConfiguration";
}

// The multi handles that exchanges are driven on where they are made, with no hand-over to a
// transfer loop and back: at most kDrivingPlaces, each made when first needed and kept for the
// process's life (its wake-up pair and its handle for closing connections are made once; the
// plug-in is never unloaded, and a worker may be driving one while the exit handlers run), and
// lent to one exchange at a time. The exchanges of a thousand workers then go to the loops rather than hold a
// wake-up pair each, and a place is held only while its exchange runs, never by a thread between exchanges.
// Without a lock, so that a forked child can take one whatever the parent's threads were doing.
class DrivingPlaces {
 public:
  // An idle one, or a new one while fewer than the most are made; null when every one is lent.
  static CURLM* lend() {
    for (std::atomic<CURLM*>& slot : idle_)
      if (slot.load(std::memory_order_relaxed))
        if (CURLM* multi = slot.exchange(nullptr, std::memory_order_acquire)) return multi;
    if (made_.load(std::memory_order_relaxed) >= kDrivingPlaces) return nullptr;
    if (made_.fetch_add(1, std::memory_order_relaxed) < kDrivingPlaces)
      if (CURLM* multi = curl_multi_init()) return multi;
    made_.fetch_sub(1, std::memory_order_relaxed);
    return nullptr;
  }
  // A slot is always free: no more handles are made than there are slots.
  static void giveBack(CURLM* multi) {
    for (std::atomic<CURLM*>& slot : idle_) {
      CURLM* empty = nullptr;
      if (slot.compare_exchange_strong(empty, multi, std::memory_order_release, std::memory_order_relaxed))
        return;
    }
  }

 private:
  // Those made, counted before they are made; a failed one uncounted.
  static inline std::atomic<int> made_{0};
  static inline std::atomic<CURLM*> idle_[kDrivingPlaces]{};
};

// The multi handle an exchange is driven on where it is made: one lent while a place is free, else,
// once asked, one made for this exchange alone.
class DrivingMulti {
 public:
  DrivingMulti() : multi_(DrivingPlaces::lend()) {}
  ~DrivingMulti() {
    if (own_)
      curl_multi_cleanup(multi_);
    else if (multi_)
      DrivingPlaces::giveBack(multi_);
  }
  DrivingMulti(const DrivingMulti&) = delete;
  DrivingMulti& operator=(const DrivingMulti&) = delete;
  CURLM* lent() const { return multi_; }
  CURLM* lentOrOwn() {
    if (!multi_) own_ = (multi_ = curl_multi_init()) != nullptr;
    return multi_;
  }

 private:
  CURLM* multi_ = nullptr;
  bool own_ = false;
};

// An easy handle that a connection closed on this thread left for the next one opened here: a
// refresh of many printers sets up one handle per thread, not several per printer. It holds no
// connection (each exchange takes it out of its multi handle, which keeps any) and is reset before
// its next exchange.
struct SpareEasy {
  CURL* easy = nullptr;
  ~SpareEasy() {
    if (easy) curl_easy_cleanup(easy);
  }
};
thread_local SpareEasy t_spareEasy;

struct HttpState {
  Exchange& exchange;
  RequestBody& body;
  CURL* easy;
  long status = 0;
  bool started = false;
  uint64_t errorBodyBytes = 0;
};

size_t onRead(char* buffer, size_t size, size_t count, void* user) {
  auto* s = static_cast<HttpState*>(user);
  size_t n = s->body.read(buffer, size * count);
  if (s->body.failed()) return CURL_READFUNC_ABORT;
  s->exchange.progress(n);
  return n;
}

// At the end of the answer's headers: a length beyond what this answer may hold is refused before
// any of its bytes are read.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* s = static_cast<HttpState*>(user);
  const size_t n = size * count;
  if (!isEndOfHeaders(data, n)) return n;
  const curl_off_t length = announcedAnswerLength(s->easy);
  return length > 0 && s->exchange.announced(uint64_t(length)) != 0 ? 0 : n;
}

// The answer's bytes as they come, with the HTTP status and content type they came with (the
// type is read with the first bytes only); false ends the transfer.
bool takeAnswer(HttpState& s, long status, const char* contentType, const char* data, size_t n) {
  if (!s.started) {
    s.started = true;
    s.status = status;
    if (s.status == 200) {
      bool multipart = false;
      try {  // nothing may be thrown through libcurl
        multipart = s.exchange.beginAnswer(contentType ? contentType : "");
      } catch (...) {
        COMLOG_E(0, "picott: out of memory at the start of the answer");
        return false;
      }
      if (!multipart) {
        COMLOG_E(0, "picott: the answer is not multipart (%s)",
                 contentType && *contentType ? contentType : "no content type");
        return false;
      }
    }
  }
  if (s.status != 200) {
    s.exchange.progress(n);
    return (s.errorBodyBytes += n) <= kErrorPageBytes;  // an error page is read and dropped, bounded
  }
  return s.exchange.feed(data, n) == 0;
}

size_t onWrite(char* data, size_t size, size_t count, void* user) {
  auto* s = static_cast<HttpState*>(user);
  long status = s->status;
  char* type = nullptr;
  if (!s->started) {
    curl_easy_getinfo(s->easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(s->easy, CURLINFO_CONTENT_TYPE, &type);
  }
  return takeAnswer(*s, status, type, data, size * count) ? size * count : 0;
}

unsigned codeForHttpStatus(long status) {
  switch (status) {
    case 400:
    case 413: return PICOTT_E_PARAMETER;
    case 401:
    case 403: return PICOTT_E_REFUSED;
    case 404:
    case 503: return PICOTT_E_SERVICE_UNAVAILABLE;
    default: return PICOTT_E_INVALID_RESPONSE;
  }
}

}  // namespace

Connection* Connection::open(const tagConnectInfo& info, unsigned portType, const char* service,
                             const char* operation) {
  Connection* c = new (std::nothrow) Connection;
  if (!c) return nullptr;
  try {
    c->info_ = info;
    c->portType_ = portType;
    c->service_ = service ? service : "";
    c->operation_ = operation ? operation : "";
    c->settings_ = loadSettings();
    const uint32_t type = info.connType & 0xFFFF;
    size_t length = strnlen(info.address, sizeof(info.address));
    if (length == sizeof(info.address)) {
      COMLOG_E(0, "picott: address is not terminated");
      delete c;
      return nullptr;
    }
    std::string address(info.address, length);
    if (type == 3 || type == 5) {
      c->usb_ = true;
    } else if (type == 1 || type == 2) {
      if (!commandUrl(address, c->settings_.defaultPort, info.nicIndex, c->url_)) {
        COMLOG_E(0, "picott: unusable address \"%s\"", address.c_str());
        delete c;
        return nullptr;
      }
      c->singleCommand_ = isSingleCommand(c->operation_);
      if (t_spareEasy.easy) {
        c->easy_ = std::exchange(t_spareEasy.easy, nullptr);
        c->easyUsed_ = true;
      } else {
        c->easy_ = curl_easy_init();
      }
      if (!c->singleCommand_) {
        kept::dropThisThreads();  // the thread holds the session's socket and its file, no more
        // Keeps the session's HTTP connection between its commands apart from any multi handle, so
        // that they may run on a transfer loop; closed with the share. Its commands run one after
        // another, so it needs no lock.
        c->share_ = kept::connectionShare();
      }
      if (!c->easy_ || (!c->singleCommand_ && !c->share_)) {
        delete c;
        return nullptr;
      }
    } else {
      COMLOG_E(0, "picott: connection type %u is not supported", type);
      delete c;
      return nullptr;
    }
    LiveShard& shard = liveShardOf(c);
    std::lock_guard lock(shard.mutex);
    shard.connections.insert(c);
    return c;
  } catch (...) {
    delete c;
    return nullptr;
  }
}

Connection* Connection::fromHandle(HPICOTT handle) {
  LiveShard& shard = liveShardOf(handle);
  std::lock_guard lock(shard.mutex);
  auto it = shard.connections.find(static_cast<Connection*>(handle));
  return it == shard.connections.end() ? nullptr : *it;
}

bool Connection::close(HPICOTT handle) {
  Connection* c = nullptr;
  {
    LiveShard& shard = liveShardOf(handle);
    std::lock_guard lock(shard.mutex);
    auto it = shard.connections.find(static_cast<Connection*>(handle));
    if (it == shard.connections.end()) return false;
    c = *it;
    shard.connections.erase(it);
  }
  delete c;
  return true;
}

Connection::~Connection() {
  if (easy_ && share_) curl_easy_setopt(easy_, CURLOPT_SHARE, nullptr);
  if (easy_ && !t_spareEasy.easy) {
    t_spareEasy.easy = easy_;  // not in any multi handle: each exchange removes it
  } else if (easy_) {
    curl_easy_cleanup(easy_);
  }
  if (multi_) curl_multi_cleanup(multi_);
  if (share_ && curl_share_cleanup(share_) != CURLSHE_OK)  // closes the kept HTTP connection
    COMLOG_E(0, "picott: the kept HTTP connection could not be closed");
}

unsigned Connection::exchange(Exchange& exchange, RequestBody& body) {
  return usb_ ? usbExchange(info_, exchange, body) : httpExchange(exchange, body);
}

namespace {

// How a transfer ended: stopped by the exchange (code), answered in full without the peer ending
// its HTTP answer, or as libcurl ended it.
struct Outcome {
  unsigned code = 0;
  bool answeredInFull = false;
  CURLcode result = CURLE_OK;
};

// Between two waits for the sockets: whether a whole multipart answer ends the exchange (it is given
// a moment for the peer to end its HTTP answer, so that the connection can serve the next command),
// else the exchange's poll.
bool pollExchange(HttpState& state, std::optional<Clock::time_point>& completedAt, Outcome& outcome) {
  if (state.status == 200 && state.exchange.answerComplete()) {
    const auto now = Clock::now();
    if (!completedAt) {
      completedAt = now;
    } else if (now - *completedAt >= kEndOfAnswerGrace) {
      outcome.answeredInFull = true;
      return true;
    }
    return false;
  }
  return (outcome.code = state.exchange.poll(state.body)) != 0;
}

// Drives the transfer on this thread's multi handle (or the connection's), callbacks and all.
Outcome runHere(CURLM* multi, HttpState& state) {
  Outcome outcome;
  if (curl_multi_add_handle(multi, state.easy) != CURLM_OK) {
    outcome.code = PICOTT_E_GENERAL;
    return outcome;
  }
  std::optional<Clock::time_point> completedAt;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      outcome.code = PICOTT_E_GENERAL;
      break;
    }
    bool done = false;
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == state.easy) {
        outcome.result = msg->data.result;
        done = true;
      }
    }
    if (done || pollExchange(state, completedAt, outcome)) break;
    const auto wait = state.exchange.untilNextPoll(state.body);
    curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
  }
  curl_multi_remove_handle(multi, state.easy);
  return outcome;
}

// Hands the transfer to a loop and reads what it takes in here, where the exchange lives.
Outcome runOnLoop(TransferLoop& loop, HttpState& state) {
  Outcome outcome;
  LoopTransfer transfer(state.easy, state.exchange.answerLimit(), state.exchange.waitsForInterim());
  loop.start(transfer);
  std::optional<Clock::time_point> completedAt;
  std::string bytes;
  std::string contentType;
  // The exchange is polled once at the start, as the request goes out (its progress is whole).
  for (bool first = true;; first = false) {
    long status = 0;
    curl_off_t announced = -1;
    bool paused = false, outOfMemory = false, done = false;
    {
      std::unique_lock lock(transfer.mutex);
      const auto wait = first ? std::chrono::milliseconds(0) : state.exchange.untilNextPoll(state.body);
      transfer.changed.wait_for(lock, wait, [&] { return transfer.done || transfer.wantsCaller(); });
      bytes.clear();
      bytes.swap(transfer.held);
      status = transfer.status;
      if (!state.started) contentType = transfer.contentType;
      if (std::exchange(transfer.headersEnded, false)) announced = transfer.announcedLength;
      paused = std::exchange(transfer.paused, false);
      outOfMemory = transfer.outOfMemory;
      done = transfer.done;
      outcome.result = transfer.result;
    }
    bool refused = announced > 0 && state.exchange.announced(uint64_t(announced)) != 0;
    if (!refused && !bytes.empty())
      refused = !takeAnswer(state, status, contentType.c_str(), bytes.data(), bytes.size());
    if (refused || outOfMemory) {
      outcome.result = CURLE_WRITE_ERROR;  // as libcurl ends a transfer whose callback refuses
      break;
    }
    if (done || pollExchange(state, completedAt, outcome)) break;
    if (paused) loop.resume(transfer);
  }
  loop.stop(transfer);  // at once when done
  return outcome;
}

// The transport code of an exchange that ran.
unsigned resultOf(const Outcome& outcome, HttpState& state, const std::string& url) {
  Exchange& exchange = state.exchange;
  if (outcome.code) return outcome.code;  // stopped by us: cancel, callback, answer time-out
  if (outcome.answeredInFull) return 0;
  const CURLcode result = outcome.result;
  if (result != CURLE_OK) {
    curl_off_t connected = 0;
    curl_easy_getinfo(state.easy, CURLINFO_CONNECT_TIME_T, &connected);
    COMLOG_D(0, "picott: %s: %s", url.c_str(), curl_easy_strerror(result));
    switch (result) {
      case CURLE_WRITE_ERROR: return exchange.stopCode() ? exchange.stopCode() : PICOTT_E_INVALID_RESPONSE;
      case CURLE_ABORTED_BY_CALLBACK:
      case CURLE_READ_ERROR: return state.body.failed() ? PICOTT_E_DATA_FILE : PICOTT_E_GENERAL;
      case CURLE_COULDNT_CONNECT:
      case CURLE_COULDNT_RESOLVE_HOST: return PICOTT_E_NOT_CONNECTED;
      case CURLE_OPERATION_TIMEDOUT: return connected == 0 ? PICOTT_E_TIMEOUT : PICOTT_E_RESPONSE_TIMEOUT;
      case CURLE_OUT_OF_MEMORY: return PICOTT_E_NO_MEMORY;
      case CURLE_URL_MALFORMAT: return PICOTT_E_PARAMETER;
      case CURLE_WEIRD_SERVER_REPLY:
      case CURLE_BAD_CONTENT_ENCODING:
      case CURLE_UNSUPPORTED_PROTOCOL: return PICOTT_E_INVALID_RESPONSE;
      default: return PICOTT_E_COMMUNICATION;  // dropped, reset, partial answer
    }
  }
  long status = state.status;
  if (!state.started) curl_easy_getinfo(state.easy, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) {
    COMLOG_E(0, "picott: %s answered HTTP %ld", url.c_str(), status);
    return codeForHttpStatus(status);
  }
  if (!exchange.answerComplete()) {
    COMLOG_E(0, "picott: the answer ended before its last part");
    return PICOTT_E_INVALID_RESPONSE;
  }
  return 0;
}

}  // namespace

unsigned Connection::httpExchange(Exchange& exchange, RequestBody& body) {
  HttpState state{exchange, body, easy_};
  std::string contentType = "Content-Type: " + velmora::qoltwire::multipartContentType(body.boundary());
  curl_slist* headers = curl_slist_append(nullptr, contentType.c_str());
  curl_slist* more = headers ? curl_slist_append(headers, "Expect:") : nullptr;
  more = more ? curl_slist_append(more, "Accept: multipart/mixed") : nullptr;
  if (!more) {
    curl_slist_free_all(headers);
    return PICOTT_E_NO_MEMORY;
  }
  if (easyUsed_) curl_easy_reset(easy_);  // a new handle holds the defaults already
  easyUsed_ = true;
  // A small body in memory goes out in the same send as the headers; a larger one, or one with a
  // data file, is read as it is sent.
  std::string wholeBody;
  const bool inMemory = body.readWhole(wholeBody, kInitialSendBytes);
  // A request that goes out in one piece is driven here while a place is free, else carried by a
  // transfer loop. A body read as it is sent is read here, where the body is: on a place, or a multi
  // handle of its own, when it is a single command; on the connection's own multi handle when it
  // has several commands, so that no place is held for it between them.
  std::optional<DrivingMulti> driving;
  if (inMemory || singleCommand_) driving.emplace();
  TransferLoop* loop = nullptr;
  if (inMemory && !driving->lent()) {
    if (!loop_) loop_ = TransferLoop::leastBusy();
    loop = loop_;
  }
  CURLM* multi = nullptr;
  if (!loop && driving) {
    multi = driving->lentOrOwn();
  } else if (!loop) {
    if (!multi_) multi_ = curl_multi_init();
    multi = multi_;
  }
  if (!loop && !multi) {
    curl_slist_free_all(headers);
    return PICOTT_E_NO_MEMORY;
  }
  // The HTTP connection of a single command is kept for the thread's next one to this printer (else
  // it ends with the answer); that of a connection of several commands in its own share, whichever
  // multi handle drives it.
  CURLSH* const keptShare = singleCommand_ ? kept::take(url_) : nullptr;
  if (singleCommand_ && !keptShare)
    curl_easy_setopt(easy_, CURLOPT_FORBID_REUSE, 1L);
  else
    curl_easy_setopt(easy_, CURLOPT_SHARE, keptShare ? keptShare : share_);
  curl_easy_setopt(easy_, CURLOPT_URL, url_.c_str());
  curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(easy_, CURLOPT_PROXY, "");  // printers are reached directly, never via a proxy
  curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy_, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(easy_, CURLOPT_TCP_NODELAY, 1L);
  curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, long(settings_.connectTimeoutMs));
  curl_easy_setopt(easy_, CURLOPT_IPRESOLVE,
                   (info_.connType & 0xFFFF) == 2 ? CURL_IPRESOLVE_V6 : CURL_IPRESOLVE_WHATEVER);
  curl_easy_setopt(easy_, CURLOPT_POST, 1L);
  curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
  curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers);
  if (inMemory) {
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, wholeBody.data());
    exchange.progress(wholeBody.size());
  } else {
    curl_easy_setopt(easy_, CURLOPT_READFUNCTION, onRead);
    curl_easy_setopt(easy_, CURLOPT_READDATA, &state);
  }
  if (!singleCommand_) {  // room for large data; a small answer does with the default
    curl_easy_setopt(easy_, CURLOPT_UPLOAD_BUFFERSIZE, 256L * 1024);
    curl_easy_setopt(easy_, CURLOPT_BUFFERSIZE, 256L * 1024);
  }
  exchange.activity();
  Outcome outcome;
  // A request that goes out whole is polled once before it is driven: its send progress and the
  // cancel check are then seen even when the answer comes within the first drive, as it may on a
  // kept connection.
  if (inMemory) outcome.code = exchange.poll(body);
  if (outcome.code == 0 && loop) {
    outcome = runOnLoop(*loop, state);
  } else if (outcome.code == 0) {
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, onWrite);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, &state);
    outcome = runHere(multi, state);
  }
  curl_slist_free_all(headers);
  const unsigned code = resultOf(outcome, state, url_);
  if (keptShare) {
    curl_easy_setopt(easy_, CURLOPT_SHARE, nullptr);
    // An answer the peer did not end leaves its connection mid-answer: it is not used again.
    kept::giveBack(url_, keptShare, code == 0 && !outcome.answeredInFull);
  }
  return code;
}

}  // namespace velmora::picott
