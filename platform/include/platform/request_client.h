#pragma once
// The sending side of the request channel (platform/request_channel.h): one event delivered to
// the application serving a channel, or to an application started with it as its start-up
// request. Nothing here blocks longer than the time-out it is given.

#include <sys/types.h>

#include <string>

#include "platform/request_message.h"

namespace velmora::platform {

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
