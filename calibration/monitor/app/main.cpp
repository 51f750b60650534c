// qelztkcm: the calibration monitor. Runs, lists and keeps the calibration jobs the runner hands
// over; one per user.
#include "monitor/app/monitor_application.h"

int main(int argc, char** argv) {
  return velmora::platform::qt::runApplication<velmora::monitor::app::MonitorApplication>(argc, argv);
}
