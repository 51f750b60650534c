// The console: one per user; a second start brings the running one forward and ends.
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "CommonUtil/WorkerPool.h"
#include "app/OVApplication.h"
#include "app/OVConsolePieces.h"
#include "app/OVSingleInstance.h"
#include "platform/bundle.h"
#include "platform/qt/qt_ui.h"

int main(int argc, char** argv) {
  using velmora::consoleapp::OVSingleInstance;
  OVSingleInstance instance(velmora::platform::mainBundleIdentifierOrExecutableName());
  switch (instance.acquire()) {
    case OVSingleInstance::Role::First:
    case OVSingleInstance::Role::Unguarded: break;
    case OVSingleInstance::Role::Second: return 0;
    case OVSingleInstance::Role::Unavailable:
      std::fprintf(stderr, "qelzovc: another console of this user is running but did not answer.\n");
      return 1;
  }
  // Before the first refresh sizes the worker pool: at the usual soft limit a fleet of a thousand
  // would be refreshed a fifth at a time.
  velmora::commonutil::WorkerPool::LiftOpenFilesLimit();
  QApplication app(argc, argv);
  velmora::platform::qt::QtUi ui;
  int status = 0;
  {
    velmora::consoleapp::OVApplication console(velmora::consoleapp::consoleDelegateOptions(), nullptr,
                                               &instance);
    console.installSignalHandlers();
    console.launch();
    // Ended during the launch (a signal while an alert of the launch was up): no loop to run.
    if (!console.terminating()) status = app.exec();
  }
  return status;
}
