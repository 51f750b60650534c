#pragma once
// One console per user, over the platform's request channel (platform/request_channel.h): the
// first start serves the channel named after the console; a later start finds it served, asks the
// first through it to bring its window forward (a re-open event without request data), and ends.
// The channel's folder is the user's alone, and each end checks that the other runs as the same
// user.
#include <chrono>
#include <string>

#include "platform/request_channel.h"

namespace velmora::console::app {

class OVSingleInstance {
 public:
  enum class Role { First, Second, Unavailable, Unguarded };

  // name: the channel's name (the bundle identifier).
  explicit OVSingleInstance(std::string name);
  OVSingleInstance(const OVSingleInstance&) = delete;
  OVSingleInstance& operator=(const OVSingleInstance&) = delete;

  // First: this process serves the channel. Second: another one does and was asked to come
  // forward (it answered within `wait`). Unavailable: another one serves it but did not answer.
  // Unguarded: the channel cannot be served at all (failure() says why): a console started then
  // could run beside another, so it must not run.
  Role acquire(std::chrono::milliseconds wait = std::chrono::seconds(10));
  const std::string& failure() const { return failure_; }

  // The descriptor to watch for reading, -1 when there is none.
  int listenDescriptor() const { return server_.fileDescriptor(); }
  // Serves what has arrived, never waiting for more: true when a process of this user asked to
  // come forward. A peer that has not asked within a second, or sends anything else, is let go.
  bool acceptRequest();

  // The channel's socket.
  std::string socketPath() const;

  // Asks the console serving the channel `name` to come forward; true when it acknowledged.
  static bool askToComeForward(const std::string& name, std::chrono::milliseconds wait);

 private:
  static constexpr int kRequestTimeMs = 1000;

  velmora::platform::RequestAnswer receive(const velmora::platform::RequestEvent& event);

  std::string name_;
  velmora::platform::RequestServer server_;
  bool asked_ = false;
  std::string failure_;
};

}  // namespace velmora::console::app
