#include "calibCtrl/api_proxy.h"

#include <platform/bundle.h>
#include <platform/paths.h>

#include <cstdio>

#include "calibCtrl/error.h"

namespace {

void printLine(const std::string& text) {
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

}  // namespace

bool CApiProxy::initOnce(const std::string& name) {
  if (initialized_.load()) return true;
  std::lock_guard<std::mutex> lock(loadMutex_);
  if (initialized_.load()) return true;
  if (name.empty()) {
    printLine("dll path is empty.");
    return false;
  }
  if (!loadLibrary(name)) {
    printLine("loadLibrary did fail");
    return false;
  }
  initialized_.store(true);
  return true;
}

void* loadCalibrationPlugInBundle(const char* fileName) {
  const platform::MainBundle& bundle = platform::mainBundle();
  const std::string besideTheApplication = platform::appendingPathComponent(
      platform::appendingPathComponent(platform::deletingLastPathComponent(bundle.bundlePath), "../PlugIns"),
      fileName);
  if (void* handle = platform::loadBundle(besideTheApplication)) return handle;
  return platform::loadBundle(platform::appendingPathComponent(bundle.builtInPlugInsPath, fileName));
}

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

CAppLoggerProxyMac::~CAppLoggerProxyMac() { platform::releaseBundle(bundle_); }

bool CAppLoggerProxyMac::loadLibrary(const std::string& name) {
  if (name.empty()) return false;
  void* bundle = loadCalibrationPlugInBundle(APPLOGGER_BUNDLE_NAME);
  if (!bundle) return false;
  auto alWrite = reinterpret_cast<PFN_alWrite>(platform::bundleSymbol(bundle, "alWrite"));
  if (!alWrite) {
    platform::releaseBundle(bundle);
    return false;
  }
  bundle_ = bundle;
  alWrite_.store(alWrite);
  return true;
}
