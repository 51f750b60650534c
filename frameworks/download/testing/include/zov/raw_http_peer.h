#pragma once
// A loopback HTTP peer that answers each connection with scripted bytes, for answers no
// well-behaved server gives: a length that does not parse, headers trickled a few bytes at a
// time, a connection closed under a request. It reads the request head, writes the pieces with
// their pauses and closes (with a reset when the client sent more meanwhile). Bounded in
// connections and lifetime, it stops by itself.

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmora::download::test {

class RawHttpPeer {
 public:
  struct Piece {
    std::string bytes;
    double pauseBeforeSeconds = 0;
  };

  using Answer = std::vector<Piece>;

  // The same answer on every connection.
  explicit RawHttpPeer(Answer answer, int maxConnections = 20,
                       std::chrono::seconds lifetime = std::chrono::seconds(60))
      : RawHttpPeer(std::vector<Answer>{std::move(answer)}, maxConnections, lifetime) {}
  // The n-th answer on the n-th connection, the last one on every later connection.
  RawHttpPeer(std::vector<Answer> answers, int maxConnections, std::chrono::seconds lifetime);
  ~RawHttpPeer();  // stops and waits for its thread
  RawHttpPeer(const RawHttpPeer&) = delete;
  RawHttpPeer& operator=(const RawHttpPeer&) = delete;

  bool ok() const { return port_ != 0; }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int connections() const { return connections_.load(); }

 private:
  void serve(int maxConnections, std::chrono::steady_clock::time_point end);
  void answer(int fd, const Answer& pieces, std::chrono::steady_clock::time_point end);
  bool pause(double seconds);  // false once stopping

  std::vector<Answer> answers_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<int> connections_{0};
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace velmora::download::test
