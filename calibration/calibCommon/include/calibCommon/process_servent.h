#pragma once
// The calibration request hand-off of both calibration applications: the receiver of the
// requests the root calibration application (or a running sender) hands over, and the sender of
// a confirmed job to the monitor. Requests travel over the per-user request channel of the
// platform (platform/request_channel.h), one channel per application named after its executable
// ("qelztk", "qelztkcm").
//
// Use, on the main thread:
//   servent = CProcessServent::processServent(); servent->setDelegate(controller);
//   servent->setAcceptsOnlyFirstRequest(true);            // the runner
//   switch (servent->applicationWillFinishLaunching(arguments)) {
//     case kHandedToRunningInstance: quit: the running instance has the request
//     ...
//   }
//   watch servent->fileDescriptor() for reading and call processPending() on activity and once
//   after start-up (platform/qt/request_channel_watch.h does both): the start-up request (or the
//   solo boot) is delivered on that first call.

#include <calibCtrl/calibration.h>
#include <platform/request_server.h>

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "calibCommon/process_info.h"

class CProcessServent;

// Implemented by the main view controllers; both calls are optional.
class IProcessServerDelegate {
 public:
  virtual ~IProcessServerDelegate() = default;
  // Started without request data (by hand), or the first event carried none.
  virtual void processServerIllegalConnectionDidReceive(CProcessServent* servent) { (void)servent; }
  // A request arrived and was decoded (not yet checked: see CProcessInfo::isValid).
  virtual void processServerConnectionDidReceive(CProcessServent* servent, const CProcessInfo& processInfo) {
    (void)servent;
    (void)processInfo;
  }
};

class CProcessServent {
 public:
  using Event = velmora::platform::RequestEvent;
  using Dictionary = std::map<std::string, std::string>;

  enum class LaunchState {
    kServing,                  // the channel is served; the start-up event is queued
    kHandedToRunningInstance,  // another instance serves it and got the start-up request: quit
    kChannelFailed,            // no channel (logged); the start-up event is still queued, unless
                               // the application ends without a channel
  };

  // A servent for the running application's channel (its executable's name).
  static std::unique_ptr<CProcessServent> processServent();
  explicit CProcessServent(std::string channelName);
  ~CProcessServent();
  CProcessServent(const CProcessServent&) = delete;
  CProcessServent& operator=(const CProcessServent&) = delete;

  void setDelegate(IProcessServerDelegate* delegate) { delegate_ = delegate; }
  IProcessServerDelegate* getDelegate() const { return delegate_; }
  // NO at creation; YES from the first accepted event on.
  bool isLaunched() const { return isLaunched_; }
  // The runner's rule: once it has its request, every later event is answered "ignored",
  // logged and dropped.
  void setAcceptsOnlyFirstRequest(bool only) { acceptsOnlyFirstRequest_ = only; }
  bool acceptsOnlyFirstRequest() const { return acceptsOnlyFirstRequest_; }
  // Once the application's quit has begun: every later event is answered "refused", logged and
  // dropped, so that its sender does not take it as started.
  void stopTakingRequests() { takesRequests_ = false; }
  // The monitor's rule: without its channel it ends (another launch would start a second one on
  // the same saved list), so a failed channel refuses the start-up request instead of queueing it.
  void setEndsWithoutChannel(bool ends) { endsWithoutChannel_ = ends; }
  // Why the channel could not be served (empty while it is).
  const std::string& channelError() const { return channelError_; }

  // Takes the application's channel and reads the start-up request named by "--request-fd=N"
  // among the process arguments (none: started by hand, a solo boot). Call once, before the
  // main loop runs.
  LaunchState applicationWillFinishLaunching(const std::vector<std::string>& arguments);

  // The channel's descriptor to watch for reading; -1 when there is none.
  int fileDescriptor() const { return server_.fileDescriptor(); }
  // Serves every waiting connection, then hands every queued event to the delegate in arrival
  // order; how many events were delivered.
  size_t processPending();
  // Waits up to timeoutMs for one connection, serves it, then delivers as processPending.
  size_t acceptOne(int timeoutMs);

  // Queues an event for the next delivery and answers what its sender is told.
  velmora::platform::RequestAnswer receive(const Event& event);
  // No request data.
  static bool isSoloBootEvent(const Event& event) { return !event.request.has_value(); }

  // Hands a confirmed job to the monitor through the root application "Tessik.app", as
  // velmora::calibcommon::monitorRequestOf (calibCommon/request_conversion.h) writes it; true
  // only when the monitor accepted it.
  bool sendPerformCalibration(const CCalibration* calibration) const;
  // Starts the root application `name` installed beside the running application's bundle with
  // the request; a missing dictionary sends an empty one.
  static bool openRootApp(const std::string& name, const Dictionary* params);
  static bool openApp(const std::string& path, const Dictionary* params);
  // Starts the application bundle at path with the event as its start-up request and waits (up
  // to the launch time-out) for its answer; true when it was accepted.
  static bool launchApp(const std::string& path, const Event& event);

  // The longest a launch may take (default 20000 ms) and the longest a connection may take to
  // deliver its message (default 2000 ms); tests shorten them.
  static void setLaunchTimeoutMs(int timeoutMs);
  static int launchTimeoutMs();
  void setReadTimeoutMs(int timeoutMs);

 private:
  void receiveNow(const Event& event);
  size_t deliverQueued();
  void queueStartUpEvent(const std::vector<std::string>& arguments);
  void refuseStartUpEvent(const std::vector<std::string>& arguments);
  void handToRunningInstance(const std::vector<std::string>& arguments);

  std::string channelName_;
  velmora::platform::RequestServer server_;
  IProcessServerDelegate* delegate_ = nullptr;
  bool isLaunched_ = false;
  bool acceptsOnlyFirstRequest_ = false;
  bool takesRequests_ = true;
  bool endsWithoutChannel_ = false;
  std::string channelError_;
  bool willBeLaunched_ = false;  // an event that launches has been queued
  int readTimeoutMs_ = 2000;
  std::deque<Event> queue_;
};
