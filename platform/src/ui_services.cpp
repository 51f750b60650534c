/*
 * Keeps one process-wide set of services, replaced by copy and handed out by reference.
 */
#include "platform/ui_services.h"

namespace velmora::platform {
namespace {
UiServices gServices;
}

void setUiServices(const UiServices& services) { gServices = services; }
const UiServices& uiServices() { return gServices; }

}  // namespace velmora::platform
