#pragma once
// Scripted DNS-SD backend for tests: answers from a table, never touches the network.
//
//   FakeServiceResolver fake;
//   fake.add("Printer", "_velmora-vrmp._tcp.", "local.", FakeServiceResolver::found("127.0.0.5"));
//   ScopedServiceResolver use(fake);   // generateResolver() now resolves through fake

#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "IpTracker/service_resolver.h"
#include "admbase/replaceable.h"

namespace velmora::iptracker::test {

class FakeServiceResolver : public IServiceResolver {
 public:
  struct Answer {
    ServiceResolveStatus status = ServiceResolveStatus::TimedOut;
    SERVICE_RESOLVE_RESULT result;
  };

  // A successful reply whose host target is hostTarget, with optional raw TXT data.
  static Answer found(std::string hostTarget, std::vector<uint8_t> txt = {}, uint16_t port = 80) {
    Answer a;
    a.status = ServiceResolveStatus::Replied;
    a.result.hostTarget = std::move(hostTarget);
    a.result.port = port;
    a.result.txtRecord = std::move(txt);
    return a;
  }
  static Answer failing(ServiceResolveStatus status) {
    Answer a;
    a.status = status;
    return a;
  }

  // Length-prefixed TXT data from entries such as "adminurl=http://...".
  static std::vector<uint8_t> txt(const std::vector<std::string>& entries) {
    std::vector<uint8_t> bytes;
    for (const auto& e : entries) {
      bytes.push_back(static_cast<uint8_t>(e.size()));
      bytes.insert(bytes.end(), e.begin(), e.end());
    }
    return bytes;
  }

  void add(const std::string& instance, const std::string& type, const std::string& domain, Answer answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[{instance, type, domain}] = std::move(answer);
  }

  // Every query so far: instance, type, domain.
  std::vector<std::tuple<std::string, std::string, std::string>> queries() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queries_;
  }

  // Unknown services time out at once (no wait).
  ServiceResolveStatus resolve(const std::string& instance, const std::string& type,
                               const std::string& domain, unsigned,
                               SERVICE_RESOLVE_RESULT* result) const override {
    std::lock_guard<std::mutex> lock(mutex_);
    queries_.emplace_back(instance, type, domain);
    auto it = answers_.find({instance, type, domain});
    if (it == answers_.end()) return ServiceResolveStatus::TimedOut;
    if (it->second.status == ServiceResolveStatus::Replied) *result = it->second.result;
    return it->second.status;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::tuple<std::string, std::string, std::string>, Answer> answers_;
  mutable std::vector<std::tuple<std::string, std::string, std::string>> queries_;
};

// Makes a resolver the process default for the lifetime of this object.
using ScopedServiceResolver = admbase::ScopedReplacement<IServiceResolver, &setDefaultServiceResolver>;

}  // namespace velmora::iptracker::test
