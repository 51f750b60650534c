/*
 * Receives calibration requests for one application and passes confirmed jobs on to another.
 * Events this instance takes, from the start-up descriptor or from the channel, go through
 * receive, which answers the sender and merely queues; deliverQueued later hands them to the
 * delegate. An accepted answer therefore means queued, not that the job has run. Call
 * applicationWillFinishLaunching first, then processPending. Sending runs from
 * sendPerformCalibration through openRootApp and openApp to launchApp, which waits for the answer.
 */
#include "calibCommon/process_servent.h"

#include <platform/bundle.h>
#include <platform/folders.h>
#include <platform/paths.h>
#include <platform/request_client.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "calibCommon/logger_proxy.h"
#include "calibCommon/request_conversion.h"

using velmora::platform::DeliveryResult;
using velmora::platform::RequestAnswer;

namespace {

// Shared by all servents and by the static launch methods, hence atomic.
std::atomic<int> g_launchTimeoutMs{20000};

// How long a started root application may take to end after it has answered.
constexpr int kRootApplicationExitMs = 5000;

std::string describe(const CProcessServent::Event& event) {
  return "{kind:" + event.kind + ";request:" + (event.request ? "present" : "none") + "}";
}

}  // namespace

std::unique_ptr<CProcessServent> CProcessServent::processServent() {
  return std::make_unique<CProcessServent>(velmora::platform::mainBundle().executableName);
}

// channelName_ is declared before server_, so it copies the name before server_ moves it away;
// swapping the two members would leave it empty. The handler captures this, so the object must
// stay where it was made. Log lines go through "%s" because a percent sign in them must not act as
// a format.
CProcessServent::CProcessServent(std::string channelName)
    : channelName_(channelName),
      server_(
          std::move(channelName), [this](const Event& event) { return receive(event); },
          [](const std::string& line) { CLP_ERROR_LINE("%s", line.c_str()); }) {}

CProcessServent::~CProcessServent() = default;

void CProcessServent::setLaunchTimeoutMs(int timeoutMs) { g_launchTimeoutMs.store(timeoutMs); }
int CProcessServent::launchTimeoutMs() { return g_launchTimeoutMs.load(); }

// Kept twice: the server uses it for channel connections, readTimeoutMs_ for the start-up
// descriptor.
void CProcessServent::setReadTimeoutMs(int timeoutMs) {
  readTimeoutMs_ = timeoutMs;
  server_.setReadTimeoutMs(timeoutMs);
}

CProcessServent::LaunchState CProcessServent::applicationWillFinishLaunching(
    const std::vector<std::string>& arguments) {
  std::string error;
  switch (server_.listen(&error)) {
    case velmora::platform::RequestServer::ListenResult::Listening:
      queueStartUpEvent(arguments);
      return LaunchState::kServing;
    case velmora::platform::RequestServer::ListenResult::AlreadyServed:
      handToRunningInstance(arguments);
      return LaunchState::kHandedToRunningInstance;
    case velmora::platform::RequestServer::ListenResult::Failed: break;
  }
  CLP_ERROR_LINE("request channel %s not available: %s", channelName_.c_str(), error.c_str());
  // An empty channelError() means the channel is served, so a failure without a reason still needs
  // some text.
  channelError_ = error.empty() ? "no channel" : error;
  if (endsWithoutChannel_)
    refuseStartUpEvent(arguments);
  else
    queueStartUpEvent(arguments);
  return LaunchState::kChannelFailed;
}

// Queues exactly one event when receive takes it: the start-up request, or an empty event when
// there is no descriptor or its request cannot be read. The delegate hears of it on the first
// processPending, after the sender has its answer.
void CProcessServent::queueStartUpEvent(const std::vector<std::string>& arguments) {
  const std::optional<int> descriptor = velmora::platform::requestDescriptorFromArguments(arguments);
  if (!descriptor) {
    receive(Event{});  // started by hand
    return;
  }
  std::string error;
  const std::optional<Event> event = velmora::platform::receiveRequest(*descriptor, readTimeoutMs_, &error);
  if (event) {
    velmora::platform::answerRequest(*descriptor, receive(*event), readTimeoutMs_);
  } else {
    CLP_ERROR_LINE("start-up request refused: %s", error.c_str());
    velmora::platform::answerRequest(*descriptor, RequestAnswer::Refused, 100);
    receive(Event{});  // a start without usable request data
  }
  close(*descriptor);
}

void CProcessServent::refuseStartUpEvent(const std::vector<std::string>& arguments) {
  const std::optional<int> descriptor = velmora::platform::requestDescriptorFromArguments(arguments);
  if (!descriptor) return;
  std::string error;
  // Read first, so that the sender gets the answer rather than a broken connection.
  velmora::platform::receiveRequest(*descriptor, readTimeoutMs_, &error);
  velmora::platform::answerRequest(*descriptor, RequestAnswer::Refused, readTimeoutMs_);
  close(*descriptor);
}

// Forwards the start-up request over the channel and relays the answer to the original sender.
// Without a descriptor it sends a reopen event with no request; with one, only the request is
// taken over and the kind stays reopen. An unreadable request is not forwarded.
void CProcessServent::handToRunningInstance(const std::vector<std::string>& arguments) {
  const std::optional<int> descriptor = velmora::platform::requestDescriptorFromArguments(arguments);
  Event event{velmora::platform::kReopenApplicationEvent, std::nullopt};
  std::string error;
  bool readable = true;
  if (descriptor) {
    const std::optional<Event> startUp =
        velmora::platform::receiveRequest(*descriptor, readTimeoutMs_, &error);
    if (startUp) {
      event.request = startUp->request;
    } else {
      readable = false;
      CLP_ERROR_LINE("start-up request refused: %s", error.c_str());
    }
  }
  DeliveryResult result;
  if (readable) {
    // The instance holding the channel may be starting: it takes the lock before it listens.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(launchTimeoutMs());
    while (true) {
      // Retried every 20 ms only while nobody serves the channel; any other result ends the loop
      // at once. At least one attempt is made, even with a time-out of 0.
      result = velmora::platform::sendRequest(channelName_, event, launchTimeoutMs());
      if (result.status != DeliveryResult::Status::NotServing || std::chrono::steady_clock::now() >= deadline)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (result.status == DeliveryResult::Status::Delivered)
      CLP_INFO_LINE("request handed to the running %s: %s", channelName_.c_str(),
                    velmora::platform::requestAnswerName(result.answer));
    else
      CLP_ERROR_LINE("request not handed to the running %s: %s", channelName_.c_str(), result.error.c_str());
  }
  if (descriptor) {
    // The sender learns what the running instance said, so an "ignored" there stays "ignored"
    // here; a failed delivery counts as refused.
    velmora::platform::answerRequest(
        *descriptor,
        result.status == DeliveryResult::Status::Delivered ? result.answer : RequestAnswer::Refused,
        readTimeoutMs_);
    close(*descriptor);
  }
}

// Decides the sender's answer without calling the delegate. Quitting is tested first, so it also
// overrides the first-request rule.
RequestAnswer CProcessServent::receive(const Event& event) {
  if (!takesRequests_) {
    CLP_INFO_LINE("event refused, the application is quitting: %s", describe(event).c_str());
    return RequestAnswer::Refused;
  }
  if (acceptsOnlyFirstRequest_ && willBeLaunched_) {
    CLP_INFO_LINE("event ignored, the request is already taken: %s", describe(event).c_str());
    return RequestAnswer::Ignored;
  }
  // An event without a request does not use up the first-request rule: a runner started by hand
  // still accepts one real request afterwards. The flag is set on queueing, not on delivery, so a
  // second request is ignored even while the first still waits.
  if (!isSoloBootEvent(event)) willBeLaunched_ = true;
  queue_.push_back(event);
  return RequestAnswer::Accepted;
}

size_t CProcessServent::processPending() {
  // Serving comes first, so requests that arrive now are delivered in this same call.
  server_.processPending();
  return deliverQueued();
}

size_t CProcessServent::acceptOne(int timeoutMs) {
  server_.acceptOne(timeoutMs);
  return deliverQueued();
}

size_t CProcessServent::deliverQueued() {
  size_t delivered = 0;
  while (!queue_.empty()) {
    // The event leaves the queue before the delegate runs, so a nested processPending cannot
    // deliver it twice. Events queued meanwhile are delivered by this same loop.
    const Event event = std::move(queue_.front());
    queue_.pop_front();
    receiveNow(event);
    ++delivered;
  }
  return delivered;
}

void CProcessServent::receiveNow(const Event& event) {
  // Only the time before the first request counts as a solo boot. Two empty events in a row both
  // report it, since isLaunched_ stays false; after a request, an empty event is just logged.
  if (!isLaunched_ && isSoloBootEvent(event)) {
    CLP_ERROR_LINE("solo boot.");
    if (delegate_) delegate_->processServerIllegalConnectionDidReceive(this);
    return;
  }
  isLaunched_ = true;
  willBeLaunched_ = true;
  if (!event.request) {
    CLP_INFO_LINE("unknown event:%s", describe(event).c_str());
    return;
  }
  // The raw map is logged before decoding, because keys without a field are lost in the record.
  CLoggerProxy::infoGeneralWithFile(__FILE__, __LINE__, &*event.request, "event args:");
  const CProcessInfo info = CProcessInfo::processInfoWithDictionary(*event.request);
  CLP_INFO_LINE("%s", info.getDescription().c_str());
  if (delegate_) delegate_->processServerConnectionDidReceive(this, info);
}

bool CProcessServent::sendPerformCalibration(const CCalibration* calibration) const {
  if (!calibration) {
    CLP_ERROR_LINE("calibration is nullptr.");
    return false;
  }
  const Dictionary request = velmora::calibcommon::monitorRequestOf(*calibration);
  return openRootApp("Tessik.app", &request);
}

bool CProcessServent::openRootApp(const std::string& name, const Dictionary* params) {
  // The calibration applications are installed beside the root application.
  const std::string folder = velmora::platform::localApplicationsDirectory();
  // An empty name must give an empty path, which openApp reports; appended to the folder it would
  // not be noticed there.
  const std::string path =
      name.empty() ? std::string() : velmora::platform::appendingPathComponent(folder, name);
  return openApp(path, params);
}

bool CProcessServent::openApp(const std::string& path, const Dictionary* params) {
  // A null dictionary becomes an empty but present request, so the receiver does not take it for a
  // solo boot.
  Event event{velmora::platform::kOpenApplicationEvent, params ? *params : Dictionary()};
  // Encoded here only to test that it can be; the bytes are dropped and launchApp gets the event
  // itself.
  if (velmora::platform::encodeRequestMessage(event).empty()) {
    CLP_ERROR_LINE("data is nil.");
    return false;
  }
  if (path.empty()) {
    CLP_ERROR_LINE("app url is nil.");
    return false;
  }
  return launchApp(path, event);
}

bool CProcessServent::launchApp(const std::string& path, const Event& event) {
  pid_t pid = -1;
  const DeliveryResult result = velmora::platform::launchApplication(path, event, launchTimeoutMs(), &pid);
  // Collects the started process, which would otherwise remain as a zombie after it ends. This can
  // hold the caller for up to 5000 ms more, and a process that still runs does not change the
  // result.
  if (pid > 0 && !velmora::platform::reapChild(pid, kRootApplicationExitMs))
    CLP_INFO_LINE("%s still runs after its answer", path.c_str());
  if (result.accepted()) {
    CLP_INFO_LINE("Launched app: %s", path.c_str());
    return true;
  }
  // A request that arrived but was not accepted is described by its answer, a request that never
  // arrived by the delivery error.
  const std::string why =
      result.status == DeliveryResult::Status::Delivered
          ? std::string("the request was ") + velmora::platform::requestAnswerName(result.answer)
          : result.error;
  CLP_ERROR_LINE("Launch failed: %s", why.c_str());
  return false;
}
