// Minimal "print" GetStatus: the printer's device status ("state.status", "idle" by default).
// Registered as a fallback; the full print service replaces it by registering the same operation.

#include "simulator/service_registry.h"

namespace {

void getStatus(const simulator::ServiceRequest&, simulator::ServiceContext& ctx,
               simulator::ServiceAnswer& answer) {
  std::string status = "idle";
  if (ctx.profile.state.contains("status") && ctx.profile.state["status"].is_string())
    status = ctx.profile.state["status"].get<std::string>();
  answer.add("qolt:status", status);
}

const simulator::ServiceRegistration registration("print", "GetStatus", getStatus,
                                                  simulator::kFallbackPriority);

}  // namespace
