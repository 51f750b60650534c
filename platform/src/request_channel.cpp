#include "platform/request_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/folders.h"
#include "platform/named_lock.h"
#include "platform/paths.h"
#include "platform/property_list.h"
#include "platform/utf8.h"

extern char** environ;

namespace velmora::platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kChannelFolderName[] = "velmora-requests";
constexpr size_t kMaxAnswerBytes = 1024;
constexpr int kChildRequestDescriptor = 3;

void setError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

std::string errnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

int remainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left);
}

Clock::time_point deadlineAfter(int timeoutMs) {
  return Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
}

// Waits for the descriptor to become ready; false on time-out or error.
bool waitReady(int fd, short events, Clock::time_point deadline) {
  while (true) {
    pollfd p{fd, events, 0};
    const int n = poll(&p, 1, remainingMs(deadline));
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) return false;
  }
}

bool writeExactly(int fd, const char* data, size_t size, Clock::time_point deadline) {
  while (size > 0) {
    if (!waitReady(fd, POLLOUT, deadline)) return false;
    const ssize_t n = send(fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::string framed(const std::string& body) {
  const auto length = static_cast<uint32_t>(body.size());
  std::string out(4, '\0');
  out[0] = static_cast<char>((length >> 24) & 0xFF);
  out[1] = static_cast<char>((length >> 16) & 0xFF);
  out[2] = static_cast<char>((length >> 8) & 0xFF);
  out[3] = static_cast<char>(length & 0xFF);
  return out + body;
}

// One length-prefixed body of at most limit bytes as it arrives, read without waiting and never
// past its end, so that a slow or silent peer costs its reader nothing.
class FrameReader {
 public:
  enum class State { Waiting, Done, Failed };

  explicit FrameReader(size_t limit) : limit_(limit) {}

  State readAvailable(int fd) {
    while (state_ == State::Waiting) {
      char* into = haveLength_ ? body_.data() + bodyGot_ : reinterpret_cast<char*>(header_) + headerGot_;
      const size_t wanted = haveLength_ ? length_ - bodyGot_ : sizeof header_ - headerGot_;
      const ssize_t n = recv(fd, into, wanted, MSG_DONTWAIT);
      if (n == 0) return fail(closedReason());
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return state_;
        return fail(errnoText("read"));
      }
      if (haveLength_)
        takeBody(static_cast<size_t>(n));
      else
        takeHeader(static_cast<size_t>(n));
    }
    return state_;
  }
  // The deadline has passed with the frame incomplete.
  State timeOut() {
    if (state_ != State::Waiting) return state_;
    if (!haveLength_) return fail("no message within the time-out");
    return fail("message not complete within the time-out: " + std::to_string(bodyGot_) + " of " +
                std::to_string(length_) + " bytes");
  }
  std::string takeFrame() { return std::move(body_); }
  const std::string& error() const { return error_; }

 private:
  State fail(std::string why) {
    error_ = std::move(why);
    return state_ = State::Failed;
  }
  std::string closedReason() const {
    if (!haveLength_) return headerGot_ == 0 ? "connection closed without a message" : "truncated length";
    return "truncated message: " + std::to_string(bodyGot_) + " of " + std::to_string(length_) + " bytes";
  }
  void takeHeader(size_t n) {
    headerGot_ += n;
    if (headerGot_ < sizeof header_) return;
    length_ = (uint32_t{header_[0]} << 24) | (uint32_t{header_[1]} << 16) | (uint32_t{header_[2]} << 8) |
              uint32_t{header_[3]};
    if (length_ == 0) {
      fail("empty message");
    } else if (length_ > limit_) {
      fail("message of " + std::to_string(length_) + " bytes is over the limit of " + std::to_string(limit_));
    } else {
      body_.assign(length_, '\0');
      haveLength_ = true;
    }
  }
  void takeBody(size_t n) {
    bodyGot_ += n;
    if (bodyGot_ == length_) state_ = State::Done;
  }

  size_t limit_;
  State state_ = State::Waiting;
  unsigned char header_[4] = {};
  size_t headerGot_ = 0;
  bool haveLength_ = false;
  uint32_t length_ = 0;
  std::string body_;
  size_t bodyGot_ = 0;
  std::string error_;
};

// The same, waiting for the frame until the deadline.
std::optional<std::string> readFrame(int fd, size_t limit, Clock::time_point deadline, std::string* error) {
  FrameReader reader(limit);
  FrameReader::State state;
  while ((state = reader.readAvailable(fd)) == FrameReader::State::Waiting) {
    if (waitReady(fd, POLLIN, deadline)) continue;
    if (remainingMs(deadline) == 0) {
      state = reader.timeOut();
    } else {
      setError(error, errnoText("read"));
      return std::nullopt;
    }
    break;
  }
  if (state == FrameReader::State::Done) return reader.takeFrame();
  setError(error, reader.error());
  return std::nullopt;
}

bool peerIsUser(int fd, std::string* error) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials) {
    setError(error, errnoText("peer credentials"));
    return false;
  }
  if (credentials.uid != geteuid()) {
    setError(error, "peer runs as uid " + std::to_string(credentials.uid) + ", not as this user (" +
                        std::to_string(geteuid()) + ")");
    return false;
  }
  return true;
}

// The folder opened without following a link; -1 unless it is the user's alone.
int openPrivateFolder(const std::string& path, std::string* error) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    setError(error, errnoText(("cannot open " + path).c_str()));
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
    close(fd);
    setError(error, path + " is not a folder of this user's alone");
    return -1;
  }
  return fd;
}

bool usableFolder(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  const int fd = openPrivateFolder(path, nullptr);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// A path to a name in an open folder that does not depend on the folder's own path (short enough
// for a socket address whatever the folder's path is).
std::string inFolder(int folder, const std::string& name) {
  return "/proc/self/fd/" + std::to_string(folder) + "/" + name;
}

bool socketAddress(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  if (path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size());
  return true;
}

void closeIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

const char* requestAnswerName(RequestAnswer answer) {
  switch (answer) {
    case RequestAnswer::Accepted: return "accepted";
    case RequestAnswer::Ignored: return "ignored";
    case RequestAnswer::Refused: return "refused";
  }
  return "refused";
}

std::string encodeRequestMessage(const RequestEvent& event) {
  if (event.kind != kOpenApplicationEvent && event.kind != kReopenApplicationEvent) return {};
  PlistPtr root(plist_new_dict());
  plist_dict_set_item(root.get(), "kind", plist_new_string(event.kind.c_str()));
  if (event.request) {
    plist_t request = plist_new_dict();
    for (const auto& [key, value] : *event.request) {
      if (key.find('\0') != std::string::npos || value.find('\0') != std::string::npos) {
        plist_free(request);
        return {};
      }
      plist_dict_set_item(request, key.c_str(), plist_new_string(value.c_str()));
    }
    plist_dict_set_item(root.get(), "request", request);
  }
  std::string body = serializePropertyList(root.get(), PlistFormat::Binary);
  if (body.size() > kMaxRequestMessageBytes) return {};
  return body;
}

std::optional<RequestEvent> decodeRequestMessage(std::string_view body, std::string* error) {
  if (body.size() > kMaxRequestMessageBytes) {
    setError(error, "message over the limit");
    return std::nullopt;
  }
  if (body.size() < 8 || body.substr(0, 8) != "bplist00") {
    setError(error, "not a binary property list");
    return std::nullopt;
  }
  const PlistPtr root = parsePropertyList(std::string(body));
  if (!root || plist_get_node_type(root.get()) != PLIST_DICT) {
    setError(error, "not a readable property list dictionary");
    return std::nullopt;
  }
  RequestEvent event;
  bool sawKind = false;
  plist_dict_iter it = nullptr;
  plist_dict_new_iter(root.get(), &it);
  if (!it) {
    setError(error, "out of memory");
    return std::nullopt;
  }
  std::string fault;
  while (fault.empty()) {
    char* rawKey = nullptr;
    plist_t value = nullptr;
    plist_dict_next_item(root.get(), it, &rawKey, &value);
    if (!rawKey) break;
    const std::string key(rawKey);
    std::free(rawKey);
    if (key == "kind") {
      const std::optional<std::string> kind = plistStringValue(value);
      if (!kind || (*kind != kOpenApplicationEvent && *kind != kReopenApplicationEvent))
        fault = "unknown event kind";
      else
        event.kind = *kind;
      sawKind = true;
    } else if (key == "request") {
      if (plist_get_node_type(value) != PLIST_DICT) {
        fault = "request is not a dictionary";
        break;
      }
      RequestDictionary request;
      plist_dict_iter members = nullptr;
      plist_dict_new_iter(value, &members);
      while (members && fault.empty()) {
        char* name = nullptr;
        plist_t member = nullptr;
        plist_dict_next_item(value, members, &name, &member);
        if (!name) break;
        const std::string memberName(name);
        std::free(name);
        const std::optional<std::string> text = plistStringValue(member);
        if (!text || !isUtf8(*text) || !isUtf8(memberName))
          fault =
              "request member \"" + (isUtf8(memberName) ? memberName : std::string("?")) + "\" is not a text";
        else
          request[memberName] = *text;
      }
      std::free(members);
      event.request = std::move(request);
    } else {
      fault = "unknown key in message";
    }
  }
  std::free(it);
  if (fault.empty() && !sawKind) fault = "message without event kind";
  if (!fault.empty()) {
    setError(error, fault);
    return std::nullopt;
  }
  return event;
}

bool isValidChannelName(const std::string& name) {
  if (name.empty() || name.size() > 64 || name == "." || name == "..") return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::string requestChannelDirectory(std::string* error) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    const std::string candidate = appendingPathComponent(runtime, kChannelFolderName);
    if (usableFolder(candidate)) return candidate;
  }
  const std::string temporary = temporaryDirectory();
  if (!temporary.empty()) {
    const std::string candidate = appendingPathComponent(temporary, "requests");
    if (usableFolder(candidate)) return candidate;
  }
  setError(error, "no private folder for the request channel");
  return {};
}

DeliveryResult exchangeRequest(int socket, const RequestEvent& event, int timeoutMs) {
  DeliveryResult result;
  const Clock::time_point deadline = deadlineAfter(timeoutMs);
  if (!peerIsUser(socket, &result.error)) return result;
  const std::string body = encodeRequestMessage(event);
  if (body.empty()) {
    result.error = "the request cannot be written as a message";
    return result;
  }
  const std::string message = framed(body);
  if (!writeExactly(socket, message.data(), message.size(), deadline)) {
    result.error = remainingMs(deadline) == 0 ? "message not taken within the time-out" : errnoText("send");
    return result;
  }
  const std::optional<std::string> answer = readFrame(socket, kMaxAnswerBytes, deadline, &result.error);
  if (!answer) {
    result.error = "no answer: " + result.error;
    return result;
  }
  const PlistPtr root = answer->compare(0, 8, "bplist00") == 0 ? parsePropertyList(*answer) : PlistPtr();
  const std::optional<std::string> name = root ? plistString(root.get(), "answer") : std::nullopt;
  for (RequestAnswer known : {RequestAnswer::Accepted, RequestAnswer::Ignored, RequestAnswer::Refused}) {
    if (name && *name == requestAnswerName(known)) {
      result.status = DeliveryResult::Status::Delivered;
      result.answer = known;
      return result;
    }
  }
  result.error = "unreadable answer";
  return result;
}

DeliveryResult sendRequest(const std::string& name, const RequestEvent& event, int timeoutMs) {
  DeliveryResult result;
  if (!isValidChannelName(name)) {
    result.error = "invalid channel name";
    return result;
  }
  const std::string directory = requestChannelDirectory(&result.error);
  if (directory.empty()) return result;
  const int folder = openPrivateFolder(directory, &result.error);
  if (folder < 0) return result;
  sockaddr_un address{};
  const bool addressFits = socketAddress(inFolder(folder, name + ".sock"), &address);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (!addressFits || fd < 0) {
    result.error = fd < 0 ? errnoText("socket") : "socket path too long";
    if (fd >= 0) close(fd);
    close(folder);
    return result;
  }
  // A full backlog makes connect wait: no longer than the time-out.
  const int ms = timeoutMs < 1 ? 1 : timeoutMs;
  timeval limit{ms / 1000, (ms % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  const Clock::time_point deadline = deadlineAfter(timeoutMs);
  int connected = -1;
  do {
    connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (connected != 0 && errno == EINTR);
  const int connectErrno = errno;
  close(folder);
  if (connected != 0) {
    close(fd);
    if (connectErrno == ENOENT || connectErrno == ECONNREFUSED) {
      result.status = DeliveryResult::Status::NotServing;
      result.error = name + " is not running";
    } else {
      errno = connectErrno;
      result.error = errnoText("connect");
    }
    return result;
  }
  result = exchangeRequest(fd, event, remainingMs(deadline));
  close(fd);
  return result;
}

std::optional<RequestEvent> receiveRequest(int socket, int timeoutMs, std::string* error) {
  if (!peerIsUser(socket, error)) return std::nullopt;
  const std::optional<std::string> body =
      readFrame(socket, kMaxRequestMessageBytes, deadlineAfter(timeoutMs), error);
  if (!body) return std::nullopt;
  return decodeRequestMessage(*body, error);
}

bool answerRequest(int socket, RequestAnswer answer, int timeoutMs) {
  PlistPtr root(plist_new_dict());
  plist_dict_set_item(root.get(), "answer", plist_new_string(requestAnswerName(answer)));
  const std::string message = framed(serializePropertyList(root.get(), PlistFormat::Binary));
  return writeExactly(socket, message.data(), message.size(), deadlineAfter(timeoutMs));
}

struct RequestServer::Connection {
  int socket;
  FrameReader reader{kMaxRequestMessageBytes};
  Clock::time_point deadline;
};

RequestServer::RequestServer(std::string name, Handler handler, Log log)
    : name_(std::move(name)), handler_(std::move(handler)), log_(std::move(log)) {}

RequestServer::~RequestServer() {
  for (const std::unique_ptr<Connection>& connection : connections_) close(connection->socket);
  closeIfOpen(watch_);
  closeIfOpen(timer_);
  if (listenSocket_ >= 0 && directory_ >= 0) unlinkat(directory_, (name_ + ".sock").c_str(), 0);
  closeIfOpen(listenSocket_);
  closeIfOpen(lock_);  // after the socket is gone, so the next holder finds no live one
  closeIfOpen(directory_);
}

void RequestServer::log(const std::string& line) const {
  if (log_) log_(line);
}

RequestServer::ListenResult RequestServer::listen(std::string* error) {
  if (listenSocket_ >= 0) return ListenResult::Listening;
  if (lock_ >= 0) {
    setError(error, name_ + " could not be served; its lock is kept until this server ends");
    return ListenResult::Failed;
  }
  if (!isValidChannelName(name_)) {
    setError(error, "invalid channel name");
    return ListenResult::Failed;
  }
  const std::string directory = requestChannelDirectory(error);
  if (directory.empty()) return ListenResult::Failed;
  directory_ = openPrivateFolder(directory, error);
  if (directory_ < 0) return ListenResult::Failed;
  // What is not a lock file there would refuse the channel for good: it is replaced.
  lock_ = openLockFileAt(directory_, name_ + ".lock", nullptr);
  if (lock_ < 0) {
    setError(error, errnoText("lock file"));
    closeIfOpen(directory_);
    return ListenResult::Failed;
  }
  int locked;
  do {
    locked = flock(lock_, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    const bool busy = errno == EWOULDBLOCK;
    setError(error, busy ? name_ + " is served by another process" : errnoText("lock"));
    closeIfOpen(lock_);
    closeIfOpen(directory_);
    return busy ? ListenResult::AlreadyServed : ListenResult::Failed;
  }
  // Holding the lock, any socket left behind is a dead holder's.
  const std::string socketName = name_ + ".sock";
  const std::string socketPath = appendingPathComponent(directory, socketName);
  if (unlinkat(directory_, socketName.c_str(), 0) != 0 && errno != ENOENT) {
    setError(error, errnoText(("cannot remove what is at " + socketPath).c_str()));
    // The lock stays held: no later instance may take the channel while this one cannot serve it.
    return ListenResult::Failed;
  }
  sockaddr_un address{};
  listenSocket_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listenSocket_ < 0 || !socketAddress(inFolder(directory_, socketName), &address) ||
      bind(listenSocket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      fchmodat(directory_, socketName.c_str(), 0600, 0) != 0 || ::listen(listenSocket_, 64) != 0) {
    setError(error, errnoText(("cannot listen at " + socketPath).c_str()));
    if (listenSocket_ >= 0) unlinkat(directory_, socketName.c_str(), 0);
    closeIfOpen(listenSocket_);
    return ListenResult::Failed;
  }
  if (!watch(error)) {
    unlinkat(directory_, socketName.c_str(), 0);
    closeIfOpen(listenSocket_);
    return ListenResult::Failed;
  }
  return ListenResult::Listening;
}

bool RequestServer::watch(std::string* error) {
  watch_ = epoll_create1(EPOLL_CLOEXEC);
  timer_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  epoll_event listening{EPOLLIN, {.fd = listenSocket_}};
  epoll_event timer{EPOLLIN, {.fd = timer_}};
  if (watch_ >= 0 && timer_ >= 0 && epoll_ctl(watch_, EPOLL_CTL_ADD, listenSocket_, &listening) == 0 &&
      epoll_ctl(watch_, EPOLL_CTL_ADD, timer_, &timer) == 0)
    return true;
  setError(error, errnoText("cannot watch the channel"));
  closeIfOpen(watch_);
  closeIfOpen(timer_);
  return false;
}

bool RequestServer::serveConnection(int socket) {
  std::string error;
  if (!peerIsUser(socket, &error)) {
    log("request refused: " + error);
    close(socket);
    return false;
  }
  const std::optional<std::string> body =
      readFrame(socket, kMaxRequestMessageBytes, deadlineAfter(readTimeoutMs_), &error);
  return answerMessage(socket, body, std::move(error));
}

// Decodes what a connection delivered (none: it failed for `error`), answers it and closes the
// connection; true when the handler was called.
bool RequestServer::answerMessage(int socket, const std::optional<std::string>& body, std::string error) {
  const std::optional<RequestEvent> event = body ? decodeRequestMessage(*body, &error) : std::nullopt;
  if (!event) {
    log("request refused: " + error);
    answerRequest(socket, RequestAnswer::Refused, 100);
    close(socket);
    return false;
  }
  const RequestAnswer answer = handler_ ? handler_(*event) : RequestAnswer::Accepted;
  if (!answerRequest(socket, answer, readTimeoutMs_)) log("request answer not delivered: the sender is gone");
  close(socket);
  return true;
}

size_t RequestServer::processPending(size_t maxConnections) {
  if (listenSocket_ < 0) return 0;
  uint64_t expirations = 0;
  (void)!read(timer_, &expirations, sizeof expirations);
  const size_t refused = acceptWaiting(maxConnections);
  const size_t done = refused + advanceConnections();
  watchListening(connections_.size() < kMaxOpenConnections);
  armTimer();
  return done;
}

// While as many connections are open as are read at once, the ones waiting in the backlog would
// keep the watch readable for nothing: the listening socket leaves it until there is room again.
void RequestServer::watchListening(bool watched) {
  if (watched == listeningWatched_) return;
  epoll_event listening{EPOLLIN, {.fd = listenSocket_}};
  if (epoll_ctl(watch_, watched ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, listenSocket_, &listening) == 0)
    listeningWatched_ = watched;
  else
    log(errnoText("cannot change the channel's watch"));
}

// Takes the waiting connections while there is room; how many were refused at once (another user).
size_t RequestServer::acceptWaiting(size_t maxConnections) {
  size_t refused = 0;
  for (size_t taken = 0; taken < maxConnections && connections_.size() < kMaxOpenConnections;) {
    const int connection = accept4(listenSocket_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (connection < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      break;  // EAGAIN: nothing more waiting
    }
    ++taken;
    std::string error;
    epoll_event readable{EPOLLIN, {.fd = connection}};
    if (!peerIsUser(connection, &error) || epoll_ctl(watch_, EPOLL_CTL_ADD, connection, &readable) != 0) {
      log("request refused: " + (error.empty() ? errnoText("watch") : error));
      close(connection);
      ++refused;
      continue;
    }
    connections_.push_back(std::make_unique<Connection>(
        Connection{connection, FrameReader(kMaxRequestMessageBytes), deadlineAfter(readTimeoutMs_)}));
  }
  return refused;
}

// Reads what every open connection has sent; answers the complete ones and lets go those that
// failed or whose time is up. How many were done with.
size_t RequestServer::advanceConnections() {
  size_t done = 0;
  const Clock::time_point now = Clock::now();
  for (auto it = connections_.begin(); it != connections_.end();) {
    Connection& connection = **it;
    FrameReader::State state = connection.reader.readAvailable(connection.socket);
    if (state == FrameReader::State::Waiting && now >= connection.deadline)
      state = connection.reader.timeOut();
    if (state == FrameReader::State::Waiting) {
      ++it;
      continue;
    }
    // Closing the socket takes it out of the watch as well.
    const std::optional<std::string> body = state == FrameReader::State::Done
                                                ? std::optional<std::string>(connection.reader.takeFrame())
                                                : std::nullopt;
    answerMessage(connection.socket, body, connection.reader.error());
    it = connections_.erase(it);
    ++done;
  }
  return done;
}

// The timer goes off at the first open connection's deadline; disarmed while none is open.
void RequestServer::armTimer() {
  itimerspec when{};
  if (!connections_.empty()) {
    Clock::time_point first = connections_.front()->deadline;
    for (const std::unique_ptr<Connection>& connection : connections_)
      first = std::min(first, connection->deadline);
    const auto left = std::max<Clock::duration>(first - Clock::now(), std::chrono::milliseconds(1));
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    when.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
    when.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
  }
  timerfd_settime(timer_, 0, &when, nullptr);
}

bool RequestServer::acceptOne(int timeoutMs) {
  if (listenSocket_ < 0) return false;
  const Clock::time_point deadline = deadlineAfter(timeoutMs);
  while (true) {
    const int connection = accept4(listenSocket_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (connection >= 0) {
      serveConnection(connection);
      return true;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED) return false;
    if (!waitReady(listenSocket_, POLLIN, deadline)) return false;
  }
}

std::optional<int> requestDescriptorFromArguments(const std::vector<std::string>& arguments) {
  const std::string prefix = kRequestDescriptorArgument;
  for (const std::string& argument : arguments) {
    if (argument.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string digits = argument.substr(prefix.size());
    if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos)
      return std::nullopt;
    const int fd = std::atoi(digits.c_str());
    return fd > 2 ? std::optional<int>(fd) : std::nullopt;
  }
  return std::nullopt;
}

std::string applicationExecutable(const std::string& bundlePath) {
  auto regularFile = [](const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  };
  const std::string linuxFolder =
      appendingPathComponent(appendingPathComponent(bundlePath, "Contents"), "Linux");
  const PlistPtr info =
      readPropertyList(appendingPathComponent(appendingPathComponent(bundlePath, "Contents"), "Info.plist"));
  if (info) {
    const std::optional<std::string> name = plistString(info.get(), "CFBundleExecutable");
    if (name && isSafeFileName(*name) && regularFile(appendingPathComponent(linuxFolder, *name)))
      return appendingPathComponent(linuxFolder, *name);
  }
  std::string name = lastPathComponent(standardizePath(bundlePath));
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".app") == 0) name.resize(name.size() - 4);
  if (!isSafeFileName(name) || !regularFile(appendingPathComponent(linuxFolder, name))) return {};
  return appendingPathComponent(linuxFolder, name);
}

DeliveryResult launchApplication(const std::string& bundlePath, const RequestEvent& event, int timeoutMs,
                                 pid_t* pid) {
  if (pid) *pid = -1;
  DeliveryResult result;
  const std::string executable = applicationExecutable(bundlePath);
  if (executable.empty()) {
    result.error = "no application at " + bundlePath;
    return result;
  }
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    result.error = errnoText("socketpair");
    return result;
  }
  // Above the descriptor it is given as, so the dup2 below always makes a fresh, inherited copy.
  const int childEnd = fcntl(pair[1], F_DUPFD_CLOEXEC, 10);
  close(pair[1]);
  if (childEnd < 0) {
    result.error = errnoText("dup");
    close(pair[0]);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_adddup2(&actions, childEnd, kChildRequestDescriptor);
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal : {SIGPIPE, SIGCHLD, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&defaults, signal);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
  const std::string descriptorArgument = kRequestDescriptorArgument + std::to_string(kChildRequestDescriptor);
  std::vector<char*> argv{const_cast<char*>(executable.c_str()),
                          const_cast<char*>(descriptorArgument.c_str()), nullptr};
  pid_t child = -1;
  const int spawned = posix_spawn(&child, executable.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(childEnd);
  if (spawned != 0) {
    close(pair[0]);
    errno = spawned;
    result.error = errnoText(("cannot start " + executable).c_str());
    return result;
  }
  if (pid) *pid = child;
  result = exchangeRequest(pair[0], event, timeoutMs);
  close(pair[0]);
  if (result.status != DeliveryResult::Status::Delivered) result.error = executable + ": " + result.error;
  return result;
}

bool reapChild(pid_t pid, int timeoutMs, int* exitStatus) {
  if (pid <= 0) return false;
  const Clock::time_point deadline = deadlineAfter(timeoutMs);
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  while (true) {
    int status = 0;
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) {
      if (exitStatus) *exitStatus = status;
      if (pidfd >= 0) close(pidfd);
      return true;
    }
    if (ended < 0 && errno != EINTR) break;
    if (remainingMs(deadline) == 0) break;
    if (pidfd >= 0) {
      waitReady(pidfd, POLLIN, deadline);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  if (pidfd >= 0) close(pidfd);
  return false;
}

}  // namespace velmora::platform
