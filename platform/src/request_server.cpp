/*
 * Serves a named request channel to other processes of the same user. listen takes the channel's
 * lock, replaces a leftover socket and sets up an epoll watch with a timer. From then on
 * processPending advances many connections side by side as their bytes arrive, while acceptOne
 * waits for a single one and serves it to its end. Both finish in answerMessage, which decodes the
 * request, calls the handler, sends the answer and closes the connection. receiveRequest and
 * answerRequest do the same exchange on a single connected socket, and
 * requestDescriptorFromArguments finds the one that launchApplication passes on.
 */
#include "platform/request_server.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "channel_io.h"
#include "platform/diagnostics.h"
#include "platform/named_lock.h"
#include "platform/paths.h"
#include "platform/property_list.h"
#include "platform/request_channel.h"

namespace velmora::platform {

using namespace detail;

// Neither answers nor closes the socket, whatever the outcome; both are left to the caller.
std::optional<RequestEvent> receiveRequest(int socket, int timeoutMs, std::string* error) {
  if (!peerIsUser(socket, error)) return std::nullopt;
  const std::optional<std::string> body =
      readFrame(socket, kMaxRequestMessageBytes, deadlineAfter(timeoutMs), error);
  if (!body) return std::nullopt;
  return decodeRequestMessage(*body, error);
}

// Writes the "answer" key that exchangeRequest looks for. False when the message could not be
// written completely in time.
bool answerRequest(int socket, RequestAnswer answer, int timeoutMs) {
  PlistPtr root(plist_new_dict());
  plist_dict_set_item(root.get(), "answer", plist_new_string(requestAnswerName(answer)));
  const std::string message = framed(serializePropertyList(root.get(), PlistFormat::Binary));
  return writeExactly(socket, message.data(), message.size(), deadlineAfter(timeoutMs));
}

// One sender whose message is still arriving: the reader keeps the part received so far between
// calls. Destroying a Connection does not close its socket, so whoever removes it from
// connections_ must see to that.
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
  // listenSocket_ is open only after a successful listen, so a server that found the channel taken
  // does not remove the other's socket file.
  if (listenSocket_ >= 0 && directory_ >= 0) unlinkat(directory_, (name_ + ".sock").c_str(), 0);
  closeIfOpen(listenSocket_);
  closeIfOpen(lock_);  // after the socket is gone, so the next holder finds no live one
  closeIfOpen(directory_);
}

void RequestServer::log(const std::string& line) const {
  if (log_) log_(line);
}

// Calling it again while listening changes nothing. A failure before the lock is obtained may be
// retried; one after it is final for this object, because lock_ stays held until destruction.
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
  // What is not a lock file there would refuse the channel for good: it is replaced, and said.
  const std::string lockPath = appendingPathComponent(directory, name_ + ".lock");
  std::string replaced;
  lock_ = openLockFileAt(directory_, name_ + ".lock", &replaced);
  if (lock_ < 0) {
    setError(error, errnoText(("lock file " + lockPath).c_str()));
    closeIfOpen(directory_);
    return ListenResult::Failed;
  }
  if (!replaced.empty())
    sayOnce("the lock file " + lockPath + " was " + replaced + "; it is replaced by a lock file");
  int locked;
  // LOCK_NB makes a held lock show at once as EWOULDBLOCK, which is told apart from real failures
  // as AlreadyServed.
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
  // The order matters: bind creates the socket file, its mode is narrowed to 0600, and only then
  // does listen let anyone connect.
  if (listenSocket_ < 0 || !socketAddress(inFolder(directory_, socketName), &address) ||
      bind(listenSocket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      fchmodat(directory_, socketName.c_str(), 0600, 0) != 0 || ::listen(listenSocket_, 64) != 0) {
    // The text is made first, since the clean-up calls below may change errno.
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

// Puts the listening socket and the timer into one epoll descriptor, which acceptWaiting later
// extends by each open connection. It therefore turns readable for a new sender, for arriving
// bytes and for a deadline alike. On failure both descriptors made here are closed, and listen
// removes the socket.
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

// Takes over the socket and closes it on every path. True only when the handler stage was reached,
// not for a refused request.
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
    // The short limit keeps a sender that does not read its refusal from holding up the others.
    answerRequest(socket, RequestAnswer::Refused, 100);
    close(socket);
    return false;
  }
  // Without a handler every readable request counts as accepted. The handler's running time is
  // part of what the sender waits for, so a slow one can outlast the sender's time-out although
  // the request was carried out.
  const RequestAnswer answer = handler_ ? handler_(*event) : RequestAnswer::Accepted;
  if (!answerRequest(socket, answer, readTimeoutMs_)) log("request answer not delivered: the sender is gone");
  close(socket);
  return true;
}

// Accepting comes before reading, so a message that is already there is answered in the same call.
// The result counts connections refused or finished; those still waiting for bytes are not
// included.
size_t RequestServer::processPending(size_t maxConnections) {
  if (listenSocket_ < 0) return 0;
  // Reading the timer resets its expiry, without which the watch would stay readable. The count
  // itself is of no interest.
  uint64_t expirations = 0;
  (void)!read(timer_, &expirations, sizeof expirations);
  const size_t refused = acceptWaiting(maxConnections);
  const size_t done = refused + advanceConnections();
  // Done after reading, because finished connections may have made room again; the timer then
  // follows the deadlines of those that remain.
  watchListening(connections_.size() < kMaxOpenConnections);
  armTimer();
  return done;
}

// While as many connections are open as are read at once, the ones waiting in the backlog would
// keep the watch readable for nothing: the listening socket leaves it until there is room again.
void RequestServer::watchListening(bool watched) {
  // Adding a descriptor twice or removing an absent one makes epoll_ctl fail, so the current state
  // is remembered.
  if (watched == listeningWatched_) return;
  epoll_event listening{EPOLLIN, {.fd = listenSocket_}};
  // If the change fails the flag keeps its old value, and the next processPending tries again.
  if (epoll_ctl(watch_, watched ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, listenSocket_, &listening) == 0)
    listeningWatched_ = watched;
  else
    log(errnoText("cannot change the channel's watch"));
}

// Takes the waiting connections while there is room; how many were refused at once (another user).
size_t RequestServer::acceptWaiting(size_t maxConnections) {
  size_t refused = 0;
  // taken grows only with an accepted connection, refused ones included, so interrupted or aborted
  // attempts do not use up maxConnections.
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
      // An empty error means the user check passed and adding to the watch failed, so errno tells
      // the cause.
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
  // The handler runs inside this loop by way of answerMessage, so it must not call processPending
  // on the same server: that would change connections_ under the iterator.
  for (auto it = connections_.begin(); it != connections_.end();) {
    Connection& connection = **it;
    // Read before the deadline is looked at, so a message that has arrived completely is still
    // answered when this call itself comes late.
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
    // Without a body, the reader's error becomes the logged reason and the sender is told Refused.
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
    // A zero it_value would disarm the timer, so a deadline already past still gives 1 ms.
    const auto left = std::max<Clock::duration>(first - Clock::now(), std::chrono::milliseconds(1));
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    // 2500 ms left becomes 2 s and 500000000 ns, as tv_nsec must stay below one second.
    when.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
    when.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
  }
  // The time is relative; with no open connection, when is still all zero and this disarms the
  // timer.
  timerfd_settime(timer_, 0, &when, nullptr);
}

// True once a connection was taken, even if its request was then refused. timeoutMs covers only
// the wait for a sender; reading its message has readTimeoutMs_ of its own.
bool RequestServer::acceptOne(int timeoutMs) {
  if (listenSocket_ < 0) return false;
  const Clock::time_point deadline = deadlineAfter(timeoutMs);
  while (true) {
    // Tried before waiting, so a sender already in the backlog is served even with no time left.
    const int connection = accept4(listenSocket_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (connection >= 0) {
      serveConnection(connection);
      return true;
    }
    // These errors mean that nothing is there yet or that one attempt was lost; with any other,
    // waiting would not help.
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED) return false;
    if (!waitReady(listenSocket_, POLLIN, deadline)) return false;
  }
}

// The first argument with the prefix decides, and a malformed one ends the search. After the
// prefix, "3" gives descriptor 3, while "3x" and "2" give none.
std::optional<int> requestDescriptorFromArguments(const std::vector<std::string>& arguments) {
  const std::string prefix = kRequestDescriptorArgument;
  for (const std::string& argument : arguments) {
    if (argument.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string digits = argument.substr(prefix.size());
    // At most six digits keep the number well within int for atoi.
    if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos)
      return std::nullopt;
    const int fd = std::atoi(digits.c_str());
    // 0 to 2 are the standard streams and cannot be the request socket.
    return fd > 2 ? std::optional<int>(fd) : std::nullopt;
  }
  return std::nullopt;
}

}  // namespace velmora::platform
