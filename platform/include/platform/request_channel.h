#pragma once
// The calibration request hand-off between the applications of one user: the platform's
// open-application and re-open events, carried over a per-user Unix socket.
//
// Every application that receives requests serves one socket named after it,
// <channel folder>/<name>.sock, made 0600 in a folder of its own that only the user can enter
// (0700, $XDG_RUNTIME_DIR/velmora-requests, else <temporary folder>/requests). Whoever connects
// must run as the same user (SO_PEERCRED), and a client talks only to a server of its own user.
// One connection carries one message and its answer:
//   message: 4-byte big-endian length, then a binary property list
//            {"kind": "oapp" | "rapp", "request": {text: text, ...}}  ("request" may be missing:
//            an event without request data), at most kMaxRequestMessageBytes;
//   answer:  4-byte big-endian length, then a binary property list {"answer": "accepted" |
//            "ignored" | "refused"}.
// A newly started application gets its first request over an inherited socket whose number is
// its argument "--request-fd=N", with the same message and answer; started without it, it was
// started by hand. Nothing here blocks longer than the time-out it is given.

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::platform {

using RequestDictionary = std::map<std::string, std::string>;

inline constexpr char kOpenApplicationEvent[] = "oapp";
inline constexpr char kReopenApplicationEvent[] = "rapp";
inline constexpr size_t kMaxRequestMessageBytes = 64 * 1024;
inline constexpr char kRequestDescriptorArgument[] = "--request-fd=";

struct RequestEvent {
  std::string kind = kOpenApplicationEvent;
  std::optional<RequestDictionary> request;  // none: the event carries no request data
};

// What a receiver answers once it has read a message.
enum class RequestAnswer { Accepted, Ignored, Refused };
const char* requestAnswerName(RequestAnswer answer);

// The message body (without its length) of an event; empty when it cannot be written (a text
// that is not UTF-8) or is larger than the limit.
std::string encodeRequestMessage(const RequestEvent& event);
// The event of a message body; none, with the reason in error, for anything but a binary
// property list of the form above (another kind, a member that is not a text, an unknown key).
std::optional<RequestEvent> decodeRequestMessage(std::string_view body, std::string* error = nullptr);

// True for a name a channel may have: 1 to 64 characters of a-z A-Z 0-9 . _ -, not "." or "..".
bool isValidChannelName(const std::string& name);

// The channel folder, created 0700 when missing; empty, with the reason in error, when it is not
// a real folder owned by the user that nobody else may enter.
std::string requestChannelDirectory(std::string* error = nullptr);

struct DeliveryResult {
  enum class Status {
    Delivered,   // the receiver read the message and gave `answer`
    NotServing,  // no application serves the channel
    Failed,      // anything else (time-out, refused peer, broken answer); see error
  };
  Status status = Status::Failed;
  RequestAnswer answer = RequestAnswer::Refused;
  std::string error;

  bool accepted() const { return status == Status::Delivered && answer == RequestAnswer::Accepted; }
};

// Sends one event over a connected stream socket and waits for the answer, all within
// timeoutMs. The peer must run as this user. The socket stays the caller's.
DeliveryResult exchangeRequest(int socket, const RequestEvent& event, int timeoutMs);

// Delivers one event to the application serving the channel `name`.
DeliveryResult sendRequest(const std::string& name, const RequestEvent& event, int timeoutMs);

// Reads one message from a connected socket within timeoutMs, after checking that its peer runs
// as this user; none, with the reason in error, otherwise. Then answerRequest must follow.
std::optional<RequestEvent> receiveRequest(int socket, int timeoutMs, std::string* error);
// Writes the answer (within timeoutMs); false when the peer is gone.
bool answerRequest(int socket, RequestAnswer answer, int timeoutMs);

// The receiving side: listens on the channel and reads one message per connection. Driven from
// the application's main loop: watch fileDescriptor() for reading and call processPending(), which
// never waits for a peer (a connection's message is taken as it arrives, and its time is kept by
// the descriptor too), or wait in acceptOne(). Every refused connection is logged and the server
// goes on.
class RequestServer {
 public:
  // Decides the answer to an event that was read; runs on the thread that drives the server.
  using Handler = std::function<RequestAnswer(const RequestEvent& event)>;
  using Log = std::function<void(const std::string& line)>;

  RequestServer(std::string name, Handler handler, Log log);
  ~RequestServer();
  RequestServer(const RequestServer&) = delete;
  RequestServer& operator=(const RequestServer&) = delete;

  enum class ListenResult {
    Listening,
    AlreadyServed,  // another live process of the user serves the channel
    Failed,
  };
  // Takes the channel (an flock on <name>.lock, freed by the kernel when the holder dies), puts a
  // fresh 0600 socket in place of any stale one and listens on it. A server that took the lock
  // but cannot listen (something it cannot remove sits at the socket path) keeps the lock until
  // it is destroyed, so that no other process serves the channel meanwhile.
  ListenResult listen(std::string* error = nullptr);

  bool listening() const { return listenSocket_ >= 0; }
  // The descriptor to watch for reading: readable on a new connection, on what a connection sends
  // and when a connection's time is up; -1 before listen().
  int fileDescriptor() const { return listenSocket_ >= 0 ? watch_ : -1; }
  // Without waiting: takes the new connections (at most maxConnections), reads what every open one
  // has sent, answers those whose message is complete and lets go those whose time is up; how many
  // connections were done with.
  size_t processPending(size_t maxConnections = 64);
  // Waits up to timeoutMs for one connection and serves it; false when none came.
  bool acceptOne(int timeoutMs);
  // Reads one message from a connected socket, answers it and closes it (the server's own
  // connections and an inherited start-up socket alike); true when the handler was called.
  bool serveConnection(int socket);

  // How long one connection may take to deliver its message (default 2000 ms).
  void setReadTimeoutMs(int timeoutMs) { readTimeoutMs_ = timeoutMs; }
  const std::string& name() const { return name_; }

 private:
  struct Connection;
  // Connections read at once; more wait in the listening socket's backlog.
  static constexpr size_t kMaxOpenConnections = 64;

  void log(const std::string& line) const;
  bool watch(std::string* error);
  size_t acceptWaiting(size_t maxConnections);
  void watchListening(bool watched);
  size_t advanceConnections();
  void armTimer();
  bool answerMessage(int socket, const std::optional<std::string>& body, std::string error);

  std::string name_;
  Handler handler_;
  Log log_;
  int directory_ = -1;
  int lock_ = -1;
  int listenSocket_ = -1;
  int watch_ = -1;                // epoll over the listening socket, the open connections and the timer
  bool listeningWatched_ = true;  // the listening socket is in watch_ (not while the server is full)
  int timer_ = -1;                // for the first open connection's deadline
  int readTimeoutMs_ = 2000;
  std::vector<std::unique_ptr<Connection>> connections_;
};

// The inherited start-up socket named by "--request-fd=N" among the arguments; none when the
// argument is missing or not a number above 2.
std::optional<int> requestDescriptorFromArguments(const std::vector<std::string>& arguments);

// The executable of an application bundle: <bundle>/Contents/Linux/<CFBundleExecutable>, else
// <bundle>/Contents/Linux/<bundle name without ".app">; empty when neither is a regular file.
std::string applicationExecutable(const std::string& bundlePath);

// Starts an application bundle (posix_spawn, no shell, its own session) with the event as its
// start-up request and waits up to timeoutMs for its answer. *pid (when given) is the started
// process, or -1 when none was started. The caller reaps a process it expects to end.
DeliveryResult launchApplication(const std::string& bundlePath, const RequestEvent& event, int timeoutMs,
                                 pid_t* pid = nullptr);

// Waits up to timeoutMs for a child to end and reaps it; false when it still runs.
bool reapChild(pid_t pid, int timeoutMs, int* exitStatus = nullptr);

}  // namespace velmora::platform
