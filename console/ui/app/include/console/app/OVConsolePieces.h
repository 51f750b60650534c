#pragma once
// The pieces the console's application puts into its delegate: the usage-data consent dialog and
// the windows the main presenter opens.
#include "console/presenters/OVAppDelegate.h"

namespace velmora::console::app {

OVAppDelegateOptions consoleDelegateOptions();

}  // namespace velmora::console::app
