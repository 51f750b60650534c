#pragma once
// One HTTPS POST through libcurl: TLS 1.2 or later, peer and host verification always on,
// connect and total time-outs, nothing verbose. Runs on the calling thread.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::analytics {

struct HttpsPost {
  std::string url;
  std::string body;
  std::vector<std::string> headers;  // "Name: value"
  std::string caFile;                // empty: the system's store
  double connectTimeoutSeconds = 30;
  double totalTimeoutSeconds = 30;
};

struct HttpsPostResult {
  bool completed = false;  // an answer arrived in full, or as far as onData wanted it (whatever its status)
  long status = 0;
  std::string error;  // why not, when not completed
};

// onData receives the answer body block by block and returns false when it wants no more: the
// transfer then ends there, as an answer that arrived.
HttpsPostResult httpsPost(const HttpsPost& request, const std::function<bool(const char*, size_t)>& onData);

// The text with every "api_secret=..." value and every occurrence of the secret (plain or
// percent-encoded) replaced, for error texts that might quote a request.
std::string scrubSecret(std::string text, const std::string& secret);

}  // namespace velmora::analytics
