// Binding of the XML parser plug-in's request-file entry points.

#include <new>

#include "admbase/admbase.h"
#include "logsink/logsink.h"
#include "platform/bundle.h"
#include "qoltapi/qoltapi.h"

namespace {

// Loads the XML plug-in and hands out its entry points. loadXmlLib resolves the path, takes the
// named lock, loads a Bundle, binds what was asked for and unlocks again. On success the Bundle
// itself is returned as an opaque reference, which unloadXmlLib deletes.
constexpr size_t kPathSize = 1024;
constexpr unsigned kLockTimeoutMs = 3000;

// Stores the entry point when the caller asked for it; false when it is asked for but missing.
template <class F>
bool bindIfAsked(const velmora::platform::Bundle& bundle, F** out, const char* name) {
  // A null out-pointer means the caller does not need this entry point, so a plug-in without it
  // still serves that caller.
  if (!out) return true;
  if (bundle.bind(*out, name)) return true;
  COMLOG_E(0, "failed to bind %s.", name);
  return false;
}

template <class F>
void clear(F** out) {
  if (out) *out = nullptr;
}

}  // namespace

void* loadXmlLib(XpdXpCreateDocFn** createDoc, XpdXpXPathSelectNodesFn** selectNodes,
                 XpdXpReadNodeFn** readNode, XpdXpCloseDocFn** closeDoc, XpdXpGetLastErrorFn** getLastError,
                 XpdXpSerializeDocFn** serializeDoc, XpdXpListGetNextFn** listGetNext) {
  try {
    char path[kPathSize] = {};
    if (!admbase::getLibPath(XMLPXD_BUNDLE_NAME, path, sizeof path)) {
      COMLOG_E(0, "failed to resolve xmlpxd path.");
      return nullptr;
    }
    char lockPath[kPathSize] = {};
    void* lock = nullptr;
    // The 2 stands for a lock name that could not be made; it is logged and ends the call like a
    // failed lock.
    const int locked = admbase::create_standard_mutex_name("xmlpxd", lockPath, sizeof lockPath)
                           ? admbase::multi_thread_lock(lockPath, &lock, kLockTimeoutMs)
                           : 2;
    if (locked != 0) {
      COMLOG_E(static_cast<unsigned>(locked), "failed to lock for xmlpxd.");
      return nullptr;
    }
    // The caller's reference: the loaded bundle itself, given back through unloadXmlLib.
    auto* ref = new (std::nothrow) velmora::platform::Bundle;
    bool ok = ref != nullptr && ref->load(path);
    if (!ok) {
      COMLOG_E(0, "CFPlugInCreate() failed.");
      COMLOG_E(0, "failed to load %s.", path);
    } else {
      // Every asked-for name is tried, so each missing one is logged.
      ok &= bindIfAsked(*ref, createDoc, "xpCreateDoc");
      ok &= bindIfAsked(*ref, selectNodes, "xpXPathSelectNodes");
      ok &= bindIfAsked(*ref, readNode, "xpReadNode");
      ok &= bindIfAsked(*ref, closeDoc, "xpCloseDoc");
      ok &= bindIfAsked(*ref, getLastError, "xpGetLastError");
      ok &= bindIfAsked(*ref, serializeDoc, "xpSerializeDoc");
      ok &= bindIfAsked(*ref, listGetNext, "xpListGetNext");
    }
    // The lock covers loading and binding only and is released on success and failure alike. A
    // failed unlock is logged but does not change the result.
    if (!admbase::multi_thread_unlock(lock)) COMLOG_E(0, "faild to unlock.");
    if (ok) return ref;
    delete ref;
  } catch (...) {
    COMLOG_E(0, "failed to load xmlpxd.");
  }
  // Entry points bound before the failure belong to the plug-in just deleted. If closeDoc was
  // bound and listGetNext is missing, both end as null.
  clear(createDoc);
  clear(selectNodes);
  clear(readNode);
  clear(closeDoc);
  clear(getLastError);
  clear(serializeDoc);
  clear(listGetNext);
  return nullptr;
}

// Deleting null does nothing, so a session whose load failed can call this without a check.
void unloadXmlLib(void* ref) { delete static_cast<velmora::platform::Bundle*>(ref); }
