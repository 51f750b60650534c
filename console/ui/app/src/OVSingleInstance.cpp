/*
 * Keeps one console per channel name: acquire() listens on the channel, and when it is already
 * served, sends the server a reopen event instead. In the first console, acceptRequest() processes
 * what is pending, and receive() reports an accepted event back to it through asked_.
 */
#include "console/app/OVSingleInstance.h"

#include <thread>

#include "Logger/LogEntry.h"

namespace velmora::console::app {

namespace {

using velmora::platform::RequestAnswer;
using velmora::platform::RequestEvent;

RequestEvent comeForwardEvent() {
  return RequestEvent{velmora::platform::kReopenApplicationEvent, std::nullopt};
}

}  // namespace

// name_ keeps a copy because the parameter is moved into server_. The handler captures this, so
// the object must stay at its address while server_ can call it.
OVSingleInstance::OVSingleInstance(std::string name)
    : name_(name),
      server_(
          std::move(name), [this](const RequestEvent& event) { return receive(event); },
          [](const std::string& line) { VELMORA_APPLOG_E(0, "%s", line.c_str()); }) {
  server_.setReadTimeoutMs(kRequestTimeMs);
}

OVSingleInstance::Role OVSingleInstance::acquire(std::chrono::milliseconds wait) {
  std::string error;
  switch (server_.listen(&error)) {
    case velmora::platform::RequestServer::ListenResult::Listening: return Role::First;
    case velmora::platform::RequestServer::ListenResult::AlreadyServed: break;
    case velmora::platform::RequestServer::ListenResult::Failed:
      failure_ = error.empty() ? "no channel" : error;
      return Role::Unguarded;
  }
  // The first may still be starting: it takes the channel's lock before it listens.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  do {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // A wait of 0 still asks once, with 1 ms: the floor keeps a spent deadline from passing a zero
    // or negative timeout.
    if (askToComeForward(name_, std::max(left, std::chrono::milliseconds(1)))) return Role::Second;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < deadline);
  return Role::Unavailable;
}

bool OVSingleInstance::acceptRequest() {
  // Cleared first so that an earlier request is not reported again; several accepted in one call
  // give a single true.
  asked_ = false;
  server_.processPending();
  return asked_;
}

RequestAnswer OVSingleInstance::receive(const RequestEvent& event) {
  // A reopen event that carries a request is refused too, which is why comeForwardEvent() sends
  // nullopt.
  if (event.kind != velmora::platform::kReopenApplicationEvent || event.request) {
    VELMORA_APPLOG_E(0, "a request the console does not take was ignored.");
    return RequestAnswer::Ignored;
  }
  asked_ = true;
  return RequestAnswer::Accepted;
}

std::string OVSingleInstance::socketPath() const {
  const std::string folder = velmora::platform::requestChannelDirectory();
  return folder.empty() ? std::string() : folder + "/" + name_ + ".sock";
}

bool OVSingleInstance::askToComeForward(const std::string& name, std::chrono::milliseconds wait) {
  return velmora::platform::sendRequest(name, comeForwardEvent(), static_cast<int>(wait.count())).accepted();
}

}  // namespace velmora::console::app
