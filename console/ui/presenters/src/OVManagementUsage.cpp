/*
 * Passes the management panel's usage counts to the counter singleton and its named events, with
 * their parameters, to analytics.
 */
#include "console/presenters/OVManagementUsage.h"

#include "AlmCounter/AlmAdmin.h"
#include "console/presenters/OVAnalyticsFacade.h"

namespace velmora::console {

void OVManagementUsage::count(const std::string& counter) {
  CAlmAdmin::GetInstance()->CountUp(counter.c_str());
}

void OVManagementUsage::sendEvent(const std::string& event,
                                  const std::map<std::string, std::string>& parameters) {
  OVAnalyticsFacade::sendNamedEvent(event, {parameters.begin(), parameters.end()});
}

}  // namespace velmora::console
