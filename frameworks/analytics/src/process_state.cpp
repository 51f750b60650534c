#include "archive.h"
#include "process_object.h"
#include "request_service.h"
#include "statlyn4/log.h"
#include "statlyn4/service_manager.h"

namespace velmora::analytics {

void startAsNewProcess() {
  // The old engine stays alive (transfers may still report to it) but is left with nothing to do.
  if (CGARequestService* engine = requestServiceObject().current()) {
    engine->waitForQueues();
    engine->stopTimer();
  }
  requestServiceObject().forget();
  serviceManagerObject().forget();
  logObject().forget();
  CGAArchive::forgetCustomCachesDir();
}

}  // namespace velmora::analytics
