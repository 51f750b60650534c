#pragma once
// The receiving side of the request channel (platform/request_channel.h): the application's
// server on its channel, and the reading and answering of one message on a connected socket (the
// server's connections and an inherited start-up socket alike). Nothing here blocks longer than
// the time-out it is given.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/request_message.h"

namespace velmora::platform {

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

}  // namespace velmora::platform
