#pragma once
// Base of the four plug-in wrappers: owns the plug-in bundle and holds the binding rule they
// share. A wrapper binds all its names or fails; the device access deletes a wrapper whose
// Initialize failed, so none is ever used half bound.

#include <cstdint>
#include <string>

#include "platform/bundle.h"

class CCommLibWrapper {
 public:
  CCommLibWrapper() = default;
  virtual ~CCommLibWrapper() = default;
  CCommLibWrapper(const CCommLibWrapper&) = delete;
  CCommLibWrapper& operator=(const CCommLibWrapper&) = delete;

  virtual bool Initialize() = 0;
  // The plug-in's bundle file name; the base has none.
  virtual const char* GetDllName() const;
  // Loads the bundle from the application's plug-ins folder.
  virtual bool LoadTargetDll();

 protected:
  // How one wrapper binds: its lock ("CommonUtil_mutex_<lockName>"), the line for a bundle that
  // cannot be made, and the line for the first name missing ("%s" is that name).
  struct BindingRule {
    const char* lockName;
    const char* loadFailedLine;
    const char* missingLine;
  };
  // The binding rule: takes the lock (3 attempts of 3000 ms), loads the bundle, lets lookUpAll()
  // look up every name, releases the lock. lookUpAll returns the label of the first name missing
  // in binding order, or null when all are bound.
  template <class LookUpAll>
  bool Bind(const BindingRule& rule, LookUpAll&& lookUpAll);

  // The exported name's address in the loaded bundle; null when missing.
  void* Symbol(const char* name) const;
  // Binds fn to the export `name`; false when it is missing.
  template <class Fn>
  bool LookUp(Fn& fn, const char* name) const {
    fn = reinterpret_cast<Fn>(Symbol(name));
    return fn != nullptr;
  }
  // LookUp, noting the label of the first name that is missing in *missing.
  template <class Fn>
  void LookUpNoting(Fn& fn, const char* name, const char* label, const char** missing) const {
    if (!LookUp(fn, name) && !*missing) *missing = label;
  }
  template <class Fn>
  void LookUpNoting(Fn& fn, const char* name, const char** missing) const {
    LookUpNoting(fn, name, name, missing);
  }

 private:
  bool TakeLock(const char* lockName, void** handle) const;
  static void ReleaseLock(void* handle);
  static void LogMissing(const char* line, const char* label);
  static void LogLoadFailed(const char* line);

  velmora::platform::Bundle m_bundle;  // released with the wrapper
};

template <class LookUpAll>
bool CCommLibWrapper::Bind(const BindingRule& rule, LookUpAll&& lookUpAll) {
  void* lock = nullptr;
  if (!TakeLock(rule.lockName, &lock)) return false;
  if (!LoadTargetDll()) {
    ReleaseLock(lock);
    LogLoadFailed(rule.loadFailedLine);
    return false;
  }
  const char* missing = lookUpAll();
  ReleaseLock(lock);
  if (missing) {
    LogMissing(rule.missingLine, missing);
    return false;
  }
  return true;
}
