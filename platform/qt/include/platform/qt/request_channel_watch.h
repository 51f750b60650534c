#pragma once
// The main loop's watch of an application's request channel (platform/request_server.h): the
// receiver's processPending runs on every activity of the channel's descriptor and once as soon
// as the loop runs, which is when a start-up request (or a start by hand) is delivered. Nothing
// runs once the watch is gone.
#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace velmora::platform::qt {

class RequestChannelWatch {
 public:
  // descriptor: the channel's, or -1 without a channel (then only the first call comes).
  RequestChannelWatch(int descriptor, std::function<void()> processPending);
  ~RequestChannelWatch();
  RequestChannelWatch(const RequestChannelWatch&) = delete;
  RequestChannelWatch& operator=(const RequestChannelWatch&) = delete;

 private:
  QObject lifetime_;  // the first call is dropped with it
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace velmora::platform::qt
