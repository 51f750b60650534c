/*
 * Sends one hit by HTTPS POST and reports a result code. post() checks consent, secret and host on
 * the caller's thread, then starts a detached thread that runs the transfer, collects the start of
 * the answer and ends in done(). Every path ends in a single report, which the service relies on
 * to count down its pass. The mutex guards the answer and error fields.
 */
#include "request.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "cga_log.h"
#include "https_post.h"
#include "platform/url_text.h"
#include "statlyn4/environment.h"
#include "text.h"

using namespace velmora::analytics;

namespace {

// Enough of an answer for the log; reading stops there. The collector's answers are a few bytes,
// and one that goes on would hold the pass until its time-out, then have the hit sent again.
constexpr size_t kMaxKeptAnswer = 64 * 1024;

// A host name or address with an optional port: nothing that could change the URL's path.
bool isUsableHost(const std::string& host) {
  // The loop below would accept an empty host, so it is refused here. Characters such as / ? # and
  // @ fail the loop; colons and brackets pass, for ports and IPv6 addresses.
  if (host.empty()) return false;
  for (unsigned char c : host) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || c == ':' || c == '[' || c == ']';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

CGARequest::CGARequest(std::string tid, std::string requestId, std::string postString,
                       std::optional<std::string> apiSecret, bool dryRun)
    : tid_(std::move(tid)),
      requestId_(std::move(requestId)),
      postString_(std::move(postString)),
      apisecret_(std::move(apiSecret)),
      dryRun_(dryRun) {}

std::string CGARequest::userAgent() {
  const OsVersion v = environment()->osVersion();
  return format("Mozilla/5.0 (Macintosh; Intel Mac OS X %ld_%ld_%ld)", v.major, v.minor, v.patch);
}

void CGARequest::post() {
  {
    std::lock_guard lock(mutex_);
    receivedData_.clear();
    receivedBytes_ = 0;
  }
  // Code 2 lets the service decide what happens to the hit: it goes back to pending, or is deleted
  // if an opt-out came in between.
  if (sendCheck_ && !sendCheck_()) {
    CGA_LOG(CGALogLevelInfo, "no send reason optOut or no agreement, connectionId[%s]", requestId_.c_str());
    report(2);
    return;
  }
  if (!apisecret_) {
    report(2);  // no secret of this id in this run yet: the hit stays pending
    return;
  }
  const std::string host = environment()->collection.host;
  if (!isUsableHost(host)) {
    CGA_LOG(CGALogLevelError, "start connect failed, connectionId[%s]: no usable collection host",
            requestId_.c_str());
    report(2);
    return;
  }
  // The URL carries the secret: it is never logged.
  const std::string url = "https://" + host + (dryRun_ ? "/debug/mp/collect" : "/mp/collect") +
                          "?measurement_id=" + velmora::platform::percentEncode(tid_) +
                          "&api_secret=" + velmora::platform::percentEncode(*apisecret_);
  try {
    // The captured shared pointer keeps the request alive until the detached thread ends, so the
    // object must be owned by a shared_ptr before post() is called. The URL is copied for the same
    // reason.
    std::thread([self = shared_from_this(), url] { self->transfer(url); }).detach();
  } catch (const std::system_error&) {
    // Thread creation can fail when the system is short of resources. No transfer will report
    // then, so it is done here.
    CGA_LOG(CGALogLevelError, "start connect failed, connectionId[%s]", requestId_.c_str());
    report(2);
    return;
  }
  CGA_LOG(CGALogLevelInfo, "start connect succeeded, connectionId[%s]", requestId_.c_str());
}

void CGARequest::transfer(const std::string& url) {
  const std::shared_ptr<const Environment> env = environment();
  HttpsPost request{url,
                    postString_,
                    {"User-Agent: " + userAgent(), "Content-Type: application/json", "Expect:"},
                    env->collection.caFile,
                    env->collection.connectTimeoutSeconds,
                    env->collection.requestTimeoutSeconds};
  const HttpsPostResult result = httpsPost(request, [this](const char* data, size_t n) {
    CGA_LOG(CGALogLevelVerbose, "received bytes[%zu]", n);
    std::lock_guard lock(mutex_);
    receivedBytes_ += n;
    // Takes only what still fits. With 65,000 bytes kept and 1,000 arriving, 536 are appended to
    // reach 65,536, while the byte count rises by the full 1,000. The kept size never passes the
    // limit, so the subtraction cannot wrap.
    receivedData_.append(data, std::min(n, kMaxKeptAnswer - receivedData_.size()));
    CGA_LOG(CGALogLevelVerbose, "received total bytes[%zu]", receivedBytes_);
    if (receivedData_.size() < kMaxKeptAnswer) return true;
    CGA_LOG(CGALogLevelWarning, "answer cut at %zu bytes, connectionId[%s]", kMaxKeptAnswer,
            requestId_.c_str());
    return false;
  });
  // The HTTP status is only logged. An exchange that completes with status 500 still reports 1,
  // and the service then deletes the hit.
  if (result.completed) {
    CGA_LOG(CGALogLevelVerbose, "received response: [HTTP status %ld]", result.status);
  } else {
    // Scrubbed before it is stored, because done() logs the stored text again. The secret is
    // present here, as post() returns early without one.
    const std::string error = scrubSecret(result.error, *apisecret_);
    CGA_LOG(CGALogLevelError, "error occurred: error[%s]", error.c_str());
    std::lock_guard lock(mutex_);
    error_ = error;
  }
  done();
}

void CGARequest::done() {
  // Success is assumed; only a stored transport error turns it into 2. An empty answer still
  // counts as success.
  int code = 1;
  {
    std::lock_guard lock(mutex_);
    if (!receivedData_.empty())
      CGA_LOG(CGALogLevelVerbose, "receivedString=%s", scrubSecret(receivedData_, *apisecret_).c_str());
    else
      CGA_LOG(CGALogLevelVerbose, "no receivedString(receivedData size[%zu])", receivedBytes_);
    if (error_) {
      CGA_LOG(CGALogLevelError, "connect error[%s]", error_->c_str());
      code = 2;
    }
  }
  // Called after the lock is released, so the callback, which takes the queue guards and may start
  // further work, does not run under this mutex.
  report(code);
}

// Runs on the thread that called post() when the hit was not sent, and otherwise on the transfer
// thread, so the callback must cope with both.
void CGARequest::report(int code) {
  if (requestDoneCallback_) requestDoneCallback_(code, tid_, requestId_);
}
