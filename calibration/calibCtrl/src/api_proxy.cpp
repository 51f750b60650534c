/*
 * Loads a plug-in bundle on first use and hands out the write function bound from it.
 * sharedAppLoggerProxy() calls initOnce(), which runs loadLibrary() under the load mutex. A failed
 * load leaves the flag unset, so the next call tries again, while getAppLogger() just returns the
 * pointer stored by the load.
 */
#include "calibCtrl/api_proxy.h"

#include <platform/plugin_location.h>

#include <cstdio>

#include "calibCtrl/error.h"
#include "plugin_bundle.h"

namespace {

void printLine(const std::string& text) {
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

}  // namespace

bool CApiProxy::initOnce(const std::string& name) {
  if (initialized_.load()) return true;
  std::lock_guard<std::mutex> lock(loadMutex_);
  // Checked again under the lock, as another thread may have finished the load while this one
  // waited.
  if (initialized_.load()) return true;
  if (name.empty()) {
    printLine("dll path is empty.");
    return false;
  }
  if (!loadLibrary(name)) {
    printLine("loadLibrary did fail");
    return false;
  }
  // Set last, so that a thread taking the unlocked early return finds the load complete.
  initialized_.store(true);
  return true;
}

namespace velmora::calibctrl {

std::unique_ptr<platform::Bundle> loadCalibrationPlugIn(const char* fileName) {
  auto bundle = std::make_unique<platform::Bundle>(platform::plugInPath(fileName));
  return bundle->loaded() ? std::move(bundle) : nullptr;
}

}  // namespace velmora::calibctrl

CAppLoggerProxy* CAppLoggerProxy::sharedAppLoggerProxy() {
  static CAppLoggerProxy* const proxy = new CAppLoggerProxyMac();
  proxy->initOnce(APPLOGGER_BUNDLE_NAME);
  return proxy;
}

PFN_alWrite CAppLoggerProxy::getAppLogger() {
  if (!isInitialized()) {
    const CError error(CError::kModuleCalibCtrl, CError::kCategoryDefault, "logger is not initialized.");
    printLine(std::string(__FILE__) + "(" + std::to_string(__LINE__) + ")error, info" +
              error.getDescription());
  }
  return alWrite_.load();
}

CAppLoggerProxyMac::CAppLoggerProxyMac() = default;
CAppLoggerProxyMac::~CAppLoggerProxyMac() = default;

bool CAppLoggerProxyMac::loadLibrary(const std::string& name) {
  if (name.empty()) return false;
  // `name` is tested only for being empty; the bundle opened is the fixed one.
  std::unique_ptr<velmora::platform::Bundle> bundle =
      velmora::calibctrl::loadCalibrationPlugIn(APPLOGGER_BUNDLE_NAME);
  if (!bundle) return false;
  const auto alWrite = bundle->bind<PFN_alWrite>("alWrite");
  if (!alWrite) return false;  // the bundle goes with `bundle`
  // The bundle is kept before the pointer is published, since the function lives in it.
  bundle_ = std::move(bundle);
  alWrite_.store(alWrite);
  return true;
}
