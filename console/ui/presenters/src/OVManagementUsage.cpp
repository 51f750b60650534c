#include "presenters/OVManagementUsage.h"

#include "presenters/OVAnalyticsFacade.h"

void OVManagementUsage::sendEvent(const std::string& event,
                                  const std::map<std::string, std::string>& parameters) {
  OVAnalyticsFacade::sendNamedEvent(event, {parameters.begin(), parameters.end()});
}
