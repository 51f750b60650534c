// Minimal "print" GetStatus: the printer's device status ("state.status", "idle" by default).
// Registered as a fallback; the full print service replaces it by registering the same operation.

#include "simulator/service_registry.h"

namespace {

void getStatus(const velmora::simulator::ServiceRequest&, velmora::simulator::ServiceContext& ctx,
               velmora::simulator::ServiceAnswer& answer) {
  std::string status = "idle";
  if (ctx.profile.state.contains("status") && ctx.profile.state["status"].is_string())
    status = ctx.profile.state["status"].get<std::string>();
  answer.add("qolt:status", status);
}

const velmora::simulator::ServiceRegistration registration("print", "GetStatus", getStatus,
                                                           velmora::simulator::kFallbackPriority);

}  // namespace
