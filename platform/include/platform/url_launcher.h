#pragma once
// Opening a web address in the user's browser: only http and https, through xdg-open run without a
// shell, and reported as opened only when xdg-open itself says so.
#include <chrono>
#include <string>

namespace velmora::platform {

// An absolute http or https URL with a host, free of spaces and control characters.
bool isWebUrl(const std::string& url);

class UrlLauncher {
 public:
  virtual ~UrlLauncher() = default;
  // True when the address was handed to the browser.
  virtual bool openUrl(const std::string& url) = 0;
};

class XdgOpenLauncher : public UrlLauncher {
 public:
  // `program` is looked up on PATH; `limit` bounds the wait for its exit status (an opener still
  // running then has started the browser's hand-off and counts as opened).
  explicit XdgOpenLauncher(std::string program = "xdg-open",
                           std::chrono::milliseconds limit = std::chrono::seconds(10));
  bool openUrl(const std::string& url) override;

 private:
  std::string program_;
  std::chrono::milliseconds limit_;
};

}  // namespace velmora::platform
