/*
 * Records each POST to the two collect paths, then answers it from the script, or with the
 * fallback once the script is used up. The server runs handle() while a test waits on another
 * thread, so script, hits and the released flag are shared under one mutex. One condition variable
 * serves both sides: a recorded hit wakes waitForArrivals(), and release() wakes held answers.
 */
#include "statlyn4/collector.h"

#include <openssl/ssl.h>
#include <sys/socket.h>

#include <chrono>
#include <memory>
#include <string>

namespace velmora::analytics::test {

Collector::Collector(const velmora::platform::test::TestCertificateAuthority& ca, Options options)
    : options_(options), server_(&ca, options.limits) {
  const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
    handle(request, response);
  };
  // Both routes are in place before start(), so no request can arrive ahead of its handler.
  server_.routes().Post("/mp/collect", handler);
  server_.routes().Post("/debug/mp/collect", handler);
  server_.start();
}

void Collector::script(std::vector<Answer> answers) {
  std::lock_guard lock(mutex_);
  // Replaces whatever an earlier script still had left.
  script_.assign(answers.begin(), answers.end());
}

void Collector::setFallback(Answer answer) {
  std::lock_guard lock(mutex_);
  fallback_ = answer;
}

void Collector::release() {
  {
    std::lock_guard lock(mutex_);
    // Nothing resets this flag, so an answer held after release() returns at once.
    released_ = true;
  }
  arrived_.notify_all();
}

std::vector<CollectedHit> Collector::hits() const {
  std::lock_guard lock(mutex_);
  return hits_;
}

size_t Collector::arrivals() const {
  std::lock_guard lock(mutex_);
  return hits_.size();
}

bool Collector::waitForArrivals(size_t count, double seconds) const {
  std::unique_lock lock(mutex_);
  // The count is checked again on each wake, as release() notifies the same variable; on a
  // time-out the result is that last check.
  return arrived_.wait_for(lock, std::chrono::duration<double>(seconds),
                           [&] { return hits_.size() >= count; });
}

void Collector::handle(const httplib::Request& request, httplib::Response& response) {
  Answer answer;
  {
    // Recording the hit and taking its answer under one lock keeps the two in step: with a script
    // of two answers, the first two recorded hits get them and the third gets the fallback.
    std::lock_guard lock(mutex_);
    hits_.push_back({request.path, request.get_param_value("measurement_id"),
                     request.get_param_value("api_secret"), request.body,
                     request.get_header_value("User-Agent"), request.get_header_value("Content-Type")});
    answer = fallback_;
    if (!script_.empty()) {
      answer = script_.front();
      script_.pop_front();
    }
  }
  // Waiters are told before the answer is made, so a test can act while a slow or held request is
  // still in flight.
  arrived_.notify_all();
  switch (answer) {
    case Answer::NoContent:
      // The validation endpoint answers with its findings.
      if (request.path == "/debug/mp/collect")
        response.set_content(R"({"validationMessages":[]})", "application/json");
      else
        response.status = 204;
      break;
    case Answer::BadRequest: response.status = 400; break;
    case Answer::ServerError: response.status = 500; break;
    case Answer::Slow:
      server_.pause(options_.slowSeconds);
      response.status = 204;
      break;
    case Answer::Held: {
      std::unique_lock lock(mutex_);
      // The wait gives up the mutex, so other requests are still recorded meanwhile.
      arrived_.wait_for(lock, std::chrono::minutes(2), [this] { return released_; });
      response.status = 204;
      break;
    }
    case Answer::Endless: {
      response.status = 200;
      // The provider runs after this function has returned, so it shares ownership of the block;
      // 65536 writes of 64 KiB make up the 4 GiB limit.
      auto block = std::make_shared<std::string>(64 * 1024, ' ');
      response.set_chunked_content_provider(
          "application/json", [block, sent = size_t{0}](size_t, httplib::DataSink& sink) mutable {
            if (sent >= (size_t{4} << 30) || !sink.write(block->data(), block->size())) return false;
            sent += block->size();
            return true;
          });
      break;
    }
    case Answer::Reset: {
      // With lingering off, closing the socket sends a reset; the answer promises a body it
      // never writes, so the server closes the connection before the answer is complete.
      const int fd = request.ssl ? SSL_get_fd(request.ssl) : -1;
      const linger off{1, 0};
      if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_LINGER, &off, sizeof off);
      response.status = 200;
      response.set_content_provider(64, "application/json",
                                    [](size_t, size_t, httplib::DataSink&) { return false; });
      break;
    }
  }
}

}  // namespace velmora::analytics::test
