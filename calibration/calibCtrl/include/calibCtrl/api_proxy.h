#pragma once
// The calibration library's proxies over the plug-ins it loads by name (the logger and the XML
// parser), and the one way both find their bundle.

#include <velmora/applogger.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace velmora::platform {
class Bundle;
}

class CApiProxy {
 public:
  virtual ~CApiProxy() = default;
  // Loads once: true when loaded (now or before); an empty name or a failed load prints why to
  // standard output and answers false, so the next call tries again.
  bool initOnce(const std::string& name);
  bool isInitialized() const { return initialized_.load(); }

 protected:
  virtual bool loadLibrary(const std::string& name) = 0;

 private:
  std::mutex loadMutex_;
  std::atomic<bool> initialized_{false};
};

class CAppLoggerProxy : public CApiProxy {
 public:
  // The process's proxy (never destroyed, so records written while the process ends still find
  // it); every call tries to load the logger plug-in until it is loaded.
  static CAppLoggerProxy* sharedAppLoggerProxy();
  // The bound alWrite; null while the plug-in is not loaded (after printing why).
  PFN_alWrite getAppLogger();

 protected:
  std::atomic<PFN_alWrite> alWrite_{nullptr};
};

class CAppLoggerProxyMac : public CAppLoggerProxy {
 public:
  CAppLoggerProxyMac();
  ~CAppLoggerProxyMac() override;

 protected:
  bool loadLibrary(const std::string& name) override;

 private:
  std::unique_ptr<velmora::platform::Bundle> bundle_;
};
