#pragma once
// The analytics framework Statlyn4: reports screens, events and user properties over the
// measurement protocol, queued on disk and sent under consent, sampling and a rate limit.

#include "statlyn4/builders.h"
#include "statlyn4/environment.h"
#include "statlyn4/log.h"
#include "statlyn4/service_manager.h"
#include "statlyn4/tracker.h"
