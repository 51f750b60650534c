#pragma once
// Services of the simulated printers: one handler per (service, operation).
//
// Adding a service: put a new .cpp file under simulator/services/ (or a sub-folder of it), list it
// in simulator/CMakeLists.txt, and let it register its handlers at start-up:
//
//   #include "simulator/service_registry.h"
//   namespace {
//   void getStatus(const velmora::simulator::ServiceRequest& req, velmora::simulator::ServiceContext& ctx,
//                  velmora::simulator::ServiceAnswer& answer) {
//     answer.add("qolt:status", ctx.serviceState.value("status", "idle"));
//   }
//   const velmora::simulator::ServiceRegistration reg("print", "GetStatus", getStatus);
//   }  // namespace
//
// A handler reads the request's parameters (req.command), its application data, the printer's
// identity and state; it fills the answer's values, may answer "NG" with a detail, add application
// data and a list of interim answers streamed before the final one. Handlers run under the
// printer's lock, one at a time per printer, and must not block: delays belong in the answer
// (interim delays, finalDelayMs, or a FollowedAnswer asked again after each pause). The printer's
// state objects may be changed freely; the per-service object is profile.services[<service>].
//
// The core runs the job state machine: "StartJob"/"StartResource" open a job and always answer a
// "qolt:jobID" (the request's own id when it carries one), "EndJob"/"EndResource" close it, and a
// request carrying "qolt:jobID" must name an open job of its service ("NG" "IllegalJobID"
// otherwise, and for an end request of a job that is not open). A handler registered for a start or end
// operation is called after the core has opened the job (ctx.job is set) and may refuse it with an "NG". A
// request of a service the printer does not list gets "NG" "NotSupportService"; an operation without a
// handler "NotSupportOperation". Ended jobs are remembered (the last 64), so a later request naming one (a
// job status query, a cancel) reaches its handler with ctx.job set and job->open false; an id never handed
// out gets "IllegalJobID".
//
// When two handlers register the same (service, operation), the higher priority wins whatever the
// order of start-up; the core's minimal handlers register with kFallbackPriority so that a full
// service replaces them without editing the core.

#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "qoltwire/command_document.h"
#include "simulator/profile.h"

namespace velmora::simulator {

struct Job {
  std::string id;
  std::string service;
  std::string startOperation;
  unsigned bodyRequests = 0;
  bool open = true;  // false once its end request was answered (kept for later queries)
  nlohmann::json data = nlohmann::json::object();  // free-form, for the service handlers
};

struct ServiceRequest {
  const velmora::qoltwire::Document& command;
  const std::string& appData;
  std::string jobId;  // "qolt:jobID" of the request, empty when none
};

struct ServiceContext {
  PrinterProfile& profile;       // identity and device state (profile.state)
  nlohmann::json& serviceState;  // profile.services[<service>]
  Job* job;                      // the job this request belongs to, or null
};

struct InterimAnswer {
  unsigned delayMs = 0;  // pause before this interim answer is sent
  std::vector<velmora::qoltwire::Node> params;
};

// An answer held while the printer works, following its state as it is sent (a test print that
// is cancelled meanwhile ends the wait as cancelled). The core calls `next` under the printer's
// lock with the service's state after the planned interim answers, then again after each pause it
// asks for: true, with `params` an interim answer and `delayMs` the pause before the next call;
// false, with `params` the final answer's values (after qolt:response and qolt:jobID).
struct FollowedAnswer {
  std::function<bool(nlohmann::json& serviceState, std::vector<velmora::qoltwire::Node>& params,
                     unsigned& delayMs)>
      next;
  unsigned firstDelayMs = 0;
};

struct ServiceAnswer {
  bool ok = true;
  std::string detail;                           // "qolt:response_detail" of an "NG"
  std::vector<velmora::qoltwire::Node> params;  // values after qolt:response/_detail/jobID
  std::string appData;                          // sent as "appdata" parts after the answer
  std::vector<InterimAnswer> interims;          // streamed before the final answer
  unsigned finalDelayMs = 0;                    // pause before the final answer
  FollowedAnswer followed;                      // when set, it makes the rest of the answer

  ServiceAnswer& add(std::string name, std::string value, bool cdata = false) {
    params.emplace_back(std::move(name), std::move(value), cdata);
    return *this;
  }
  void ng(std::string why) {
    ok = false;
    detail = std::move(why);
  }
};

using ServiceHandler = std::function<void(const ServiceRequest&, ServiceContext&, ServiceAnswer&)>;

inline constexpr int kFallbackPriority = 0;
inline constexpr int kDefaultPriority = 100;

class ServiceRegistry {
 public:
  static ServiceRegistry& instance();

  void add(const std::string& service, const std::string& operation, ServiceHandler handler,
           int priority = kDefaultPriority);
  // Removes a handler added with exactly this priority (tests that register their own).
  void remove(const std::string& service, const std::string& operation, int priority = kDefaultPriority);
  // The winning handler, or an empty function.
  ServiceHandler find(const std::string& service, const std::string& operation) const;

 private:
  struct Entry {
    std::string service, operation;
    int priority;
    ServiceHandler handler;
  };
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

// Registers a handler from a static object in a service file.
struct ServiceRegistration {
  ServiceRegistration(const std::string& service, const std::string& operation, ServiceHandler handler,
                      int priority = kDefaultPriority) {
    ServiceRegistry::instance().add(service, operation, std::move(handler), priority);
  }
};

}  // namespace velmora::simulator
