#pragma once
// Base of the four plug-in wrappers: holds the binding rule they share. A wrapper binds all its
// names or fails; the device access deletes a wrapper whose Initialize failed, so none is ever used
// half bound.
//
// A plug-in is bound once per process: the first binding of all of a wrapper's names takes the
// plug-in's named lock, loads the bundle and looks the names up; the bundle then stays loaded for
// the process (its code stays mapped in any case) and every later wrapper of that plug-in takes
// the names from the process's table, without the lock and without the loader. A binding that
// failed is made afresh the next time, lock and all.

#include <cstdint>
#include <string>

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
  // The binding rule: once the plug-in was bound in this process, lookUpAll() alone; otherwise takes
  // the lock (3 attempts of 3000 ms), loads the bundle, lets lookUpAll() look up every name,
  // releases the lock. lookUpAll returns the label of the first name missing in binding order, or
  // null when all are bound.
  template <class LookUpAll>
  bool Bind(const BindingRule& rule, LookUpAll&& lookUpAll);

  // The exported name's address in the loaded bundle; null when missing or nothing is loaded.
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

 public:
  // For tests: every plug-in is bound afresh next time, as in a new process. Only while no device
  // access is in use.
  static void ForgetProcessBindings();

  struct ProcessBinding;

 private:
  // True, with this wrapper on the process's table, once the plug-in was bound in this process.
  bool UseProcessBinding();
  void MarkProcessBinding() const;
  bool TakeLock(const char* lockName, void** handle) const;
  static void ReleaseLock(void* handle);
  static void LogMissing(const char* line, const char* label);
  static void LogLoadFailed(const char* line);

  ProcessBinding* m_binding = nullptr;  // the process's, never freed
};

template <class LookUpAll>
bool CCommLibWrapper::Bind(const BindingRule& rule, LookUpAll&& lookUpAll) {
  if (UseProcessBinding()) {
    if (const char* missing = lookUpAll()) {
      LogMissing(rule.missingLine, missing);
      return false;
    }
    return true;
  }
  void* lock = nullptr;
  if (!TakeLock(rule.lockName, &lock)) return false;
  if (!LoadTargetDll()) {
    ReleaseLock(lock);
    LogLoadFailed(rule.loadFailedLine);
    return false;
  }
  const char* missing = lookUpAll();
  if (!missing) MarkProcessBinding();  // under the lock: a binder that follows finds it bound
  ReleaseLock(lock);
  if (missing) {
    LogMissing(rule.missingLine, missing);
    return false;
  }
  return true;
}
