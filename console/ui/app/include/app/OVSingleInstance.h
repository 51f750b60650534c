#pragma once
// One console per user: the first start holds a lock file and listens on a Unix socket in the
// user's private temporary folder; a later start finds the lock taken, asks the first through the
// socket to bring its window forward, and ends. Both ends check that the other runs as the same
// user (SO_PEERCRED).
#include <chrono>
#include <string>
#include <vector>

namespace velmora::consoleapp {

class OVSingleInstance {
 public:
  enum class Role { First, Second, Unavailable, Unguarded };

  // name: the file-name stem of the lock and the socket (the bundle identifier).
  explicit OVSingleInstance(std::string name);
  ~OVSingleInstance();
  OVSingleInstance(const OVSingleInstance&) = delete;
  OVSingleInstance& operator=(const OVSingleInstance&) = delete;

  // First: this process holds the lock and listens. Second: another one does and was asked to
  // come forward (it answered within `wait`). Unavailable: another one holds it but did not
  // answer. Unguarded: no lock file can be had at all (logged); the console runs alone.
  Role acquire(std::chrono::milliseconds wait = std::chrono::seconds(10));

  // The listening socket (non-blocking), -1 when there is none.
  int listenDescriptor() const { return listenFd_; }
  // Accepts the waiting connections and reads what their peers have sent, never waiting for more:
  // true when a process of this user asked to come forward. A peer that has not asked within a
  // second, or sends anything else, is let go.
  bool acceptRequest();
  // Connections whose request has not arrived yet: the caller looks again shortly.
  bool hasWaitingConnections() const { return !connections_.empty(); }

  const std::string& lockPath() const { return lockPath_; }
  const std::string& socketPath() const { return socketPath_; }

  // Asks the process listening on socketPath to come forward; true when it acknowledged.
  static bool askToComeForward(const std::string& socketPath, std::chrono::milliseconds wait);

 private:
  struct Connection {
    int fd;
    std::string received;
    std::chrono::steady_clock::time_point deadline;
  };
  enum class Progress { Waiting, Complete, Failed };
  static constexpr size_t kMaxWaitingConnections = 16;
  static constexpr std::chrono::seconds kRequestTime{1};

  bool listen();
  static Progress readRequest(Connection& connection, std::chrono::steady_clock::time_point now);

  std::string name_;
  std::string lockPath_;
  std::string socketPath_;
  int lockFd_ = -1;
  int listenFd_ = -1;
  std::vector<Connection> connections_;
};

}  // namespace velmora::consoleapp
