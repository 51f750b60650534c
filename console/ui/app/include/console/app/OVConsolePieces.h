#pragma once
// The real pieces behind the shell's seams, as the console runs with them: the main presenter with
// its windows, the usage counters and the analytics facade.
#include <memory>

#include "console/presenters/OVAppDelegate.h"

namespace velmora::console::app {

// counters, analytics: null for the console's own (tests put in recording ones).
OVAppDelegateOptions consoleDelegateOptions(std::unique_ptr<IOVUsageCounter> counters = nullptr,
                                            std::unique_ptr<IOVAnalytics> analytics = nullptr);

}  // namespace velmora::console::app
