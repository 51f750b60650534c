#pragma once
// The real pieces behind the shell's seams, as the console runs with them: the main presenter with
// its windows, the printer-status tab, the administration-utility binding, the usage counters and
// the analytics facade, and the calibration tab.
#include <memory>

#include "presenters/OVAppDelegate.h"
#include "views/OVTabViews.h"

namespace velmora::consoleapp {

// counters, analytics: null for the console's own (tests put in recording ones).
OVAppDelegateOptions consoleDelegateOptions(std::unique_ptr<IOVUsageCounter> counters = nullptr,
                                            std::unique_ptr<IOVAnalytics> analytics = nullptr);

// The printer-status and calibration views over the console's main presenter; over any other
// presenter, the stand-ins.
OVTabViewFactories consoleTabViewFactories();

}  // namespace velmora::consoleapp
