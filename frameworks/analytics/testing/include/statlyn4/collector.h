#pragma once
// A loopback HTTPS collector for tests: accepts POST /mp/collect and /debug/mp/collect, records
// every hit and answers as scripted. Bounded in requests and lifetime, it stops by itself.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/test_https.h"

namespace velmora::analytics::test {

struct CollectedHit {
  std::string path;  // "/mp/collect" or "/debug/mp/collect"
  std::string measurementId;
  std::string apiSecret;
  std::string body;
  std::string userAgent;
  std::string contentType;
};

enum class Answer {
  NoContent,    // 204; 200 with an empty list of findings on the validation endpoint
  BadRequest,   // 400
  ServerError,  // 500
  Slow,         // 204 after the slow delay
  Held,         // 204 once release() is called or the collector goes (two minutes at most)
  Reset,        // the connection is reset before the answer is complete
  Endless,      // 200 with a body that goes on until the client leaves (or 4 GiB)
};

class Collector {
 public:
  struct Options {
    double slowSeconds = 1.0;
    velmora::platform::test::LoopbackServer::Limits limits{};
  };

  explicit Collector(const velmora::platform::test::TestCertificateAuthority& ca, Options options);
  explicit Collector(const velmora::platform::test::TestCertificateAuthority& ca)
      : Collector(ca, Options{}) {}
  ~Collector() { release(); }
  Collector(const Collector&) = delete;
  Collector& operator=(const Collector&) = delete;

  // "127.0.0.1:port", the collection host setting that reaches this collector.
  std::string host() const { return server_.hostAndPort(); }

  // Answers for the next requests in order of arrival; afterwards the fallback answer.
  void script(std::vector<Answer> answers);
  void setFallback(Answer answer);
  // Lets the held answers go, and those still to come.
  void release();

  std::vector<CollectedHit> hits() const;
  size_t arrivals() const;
  // Waits (up to seconds) until count requests have arrived.
  bool waitForArrivals(size_t count, double seconds) const;

 private:
  void handle(const httplib::Request& request, httplib::Response& response);

  Options options_;
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::deque<Answer> script_;
  Answer fallback_ = Answer::NoContent;
  std::vector<CollectedHit> hits_;
  bool released_ = false;
  // Last, so that it stops and joins its threads, which record into the members above, first.
  velmora::platform::test::LoopbackServer server_;
};

}  // namespace velmora::analytics::test
