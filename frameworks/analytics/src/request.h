#pragma once
// One HTTPS POST of one hit to the collection endpoint. post() starts the transfer on a thread
// of its own (the hit's own session) and returns, so the transfers of one pass overlap; the
// result is reported from that thread.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class CGARequest : public std::enable_shared_from_this<CGARequest> {
 public:
  // 1: the exchange ended without a transport error; 2: it ended with one.
  using DoneCallback =
      std::function<void(int resultCode, const std::string& tid, const std::string& requestId)>;

  CGARequest(std::string tid, std::string requestId, std::string postString,
             std::optional<std::string> apiSecret, bool dryRun);

  void setRequestCallback(DoneCallback callback) { requestDoneCallback_ = std::move(callback); }
  // Asked when post() starts: false reports 2 without sending (consent withdrawn or opted out).
  void setSendCheck(std::function<bool()> check) { sendCheck_ = std::move(check); }
  void main() { post(); }
  void post();
  // "Mozilla/5.0 (Macintosh; Intel Mac OS X %ld_%ld_%ld)" with the running system's version.
  static std::string userAgent();

 private:
  void transfer(const std::string& url);
  void done();
  void report(int code);

  std::string tid_;
  std::string requestId_;
  std::string postString_;
  std::optional<std::string> apisecret_;  // in memory only
  bool dryRun_;
  DoneCallback requestDoneCallback_;
  std::function<bool()> sendCheck_;
  std::mutex mutex_;
  std::string receivedData_;
  size_t receivedBytes_ = 0;
  std::optional<std::string> error_;
};
