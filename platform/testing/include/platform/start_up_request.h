#pragma once
// A start-up request as launchApplication hands it to the application it starts: the receiver's
// end of a socket pair, named by "--request-fd=N" among the arguments, and the sender's end on a
// thread of its own that delivers the event and waits for the answer.
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <string>
#include <vector>

#include "platform/request_channel.h"

namespace velmora::platform::testing {

class StartUpRequest {
 public:
  explicit StartUpRequest(const RequestEvent& event, int timeoutMs = 5000) {
    int pair[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
    sender_ = pair[0];
    receiver_ = pair[1];
    result = std::async(std::launch::async,
                        [this, event, timeoutMs] { return exchangeRequest(sender_, event, timeoutMs); });
  }
  ~StartUpRequest() {
    if (result.valid()) result.wait();  // the sender's thread ends before its socket goes
    if (sender_ >= 0) close(sender_);
  }
  StartUpRequest(const StartUpRequest&) = delete;
  StartUpRequest& operator=(const StartUpRequest&) = delete;

  // The arguments of `program` started with the request; the receiver's end is the program's to close.
  std::vector<std::string> arguments(const std::string& program) const {
    return {program, kRequestDescriptorArgument + std::to_string(receiver_)};
  }
  int receiver() const { return receiver_; }

  std::future<DeliveryResult> result;  // what the sender was answered

 private:
  int sender_ = -1;
  int receiver_ = -1;
};

}  // namespace velmora::platform::testing
