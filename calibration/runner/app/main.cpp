// qelztk: the calibration runner. Started by the root calibration application with one request
// for one printer; ends when its window closes.
#include "runner/app/runner_application.h"

int main(int argc, char** argv) {
  return velmora::platform::qt::runApplication<velmora::runner::app::RunnerApplication>(argc, argv);
}
