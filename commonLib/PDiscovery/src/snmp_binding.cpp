/*
 * Loads the plug-in that does the SNMP searches and obtains its search interface. initProcAddress
 * loads the bundle under a named lock, and queryInterface binds the factory, makes an instance and
 * asks it for the interface. A caller that got 0 must hand both results to releaseProcAddress when
 * its search is over.
 */
#include "snmp_binding.h"

#include <uuid/uuid.h>

#include <cstring>
#include <utility>

#include "admbase/admbase.h"
#include "logsink/logsink.h"
#include "platform/bundle.h"
#include "velmora/qelidsd_binding.h"

namespace velmora::pdiscovery {
namespace {

constexpr unsigned kLoadLockTimeoutMs = 3000;
constexpr size_t kPathSize = 1024;

bool uuidBytes(const char* text, tagQelidsdUuidBytes* out) {
  uuid_t id;
  if (uuid_parse(text, id) != 0) return false;
  std::memcpy(out->bytes, id, sizeof id);
  return true;
}

// The first word of an instance points to its function table, so instance must not be null.
const tagQelidsdInterface* tableOf(void* instance) { return *static_cast<tagQelidsdInterface**>(instance); }

// The search interface of the loaded bundle, or null.
void* queryInterface(const platform::Bundle& bundle) {
  QelidsdBinding qelidsd;
  tagQelidsdUuidBytes factoryId, typeId, interfaceId;
  if (!bundle.bindAll(qelidsd) || !uuidBytes(QELIDSD_FACTORY_ID, &factoryId) ||
      !uuidBytes(QELIDSD_TYPE_ID, &typeId) || !uuidBytes(QELIDSD_INTERFACE_ID, &interfaceId)) {
    COMLOG_E(0, "qelidsd: factory or identifiers missing");
    return nullptr;
  }
  void* instance = qelidsd.QelidsdPlugInFactory(&factoryId, &typeId);
  if (!instance || !tableOf(instance) || !tableOf(instance)->QueryInterface || !tableOf(instance)->Release) {
    COMLOG_E(0, "qelidsd: no instance of the search type");
    return nullptr;
  }
  void* interface = nullptr;
  if (tableOf(instance)->QueryInterface(instance, interfaceId, &interface) != QELIDSD_S_OK || !interface ||
      !tableOf(interface)) {
    COMLOG_E(0, "qelidsd: no search interface");
    // A failed query may still have written a pointer; clearing it makes null the one sign of
    // failure.
    interface = nullptr;
  }
  // Given back on success and failure alike: only the interface is kept, with the reference that
  // QueryInterface gave it.
  tableOf(instance)->Release(instance);
  return interface;
}

}  // namespace

int initProcAddress(platform::Bundle* plugIn, void** interface) {
  if (!plugIn || !interface) return -1;
  *interface = nullptr;
  plugIn->release();
  char path[kPathSize];
  if (!admbase::createFilePathFromModulePath(QELIDSD_BUNDLE_NAME, path, sizeof path)) return -1;
  char lockPath[kPathSize];
  void* lock = nullptr;
  if (!admbase::create_standard_mutex_name("qelidsd", lockPath, sizeof lockPath) ||
      admbase::multi_thread_lock(lockPath, &lock, kLoadLockTimeoutMs) != 0) {
    COMLOG_E(0, "qelidsd: lock not obtained");
    return -1;
  }
  // Stays local until the interface is found, so a failure leaves no bundle in *plugIn and null in
  // *interface.
  platform::Bundle bundle(path);
  void* found = bundle ? queryInterface(bundle) : nullptr;
  admbase::multi_thread_unlock(lock);
  if (!bundle) COMLOG_E(0, "qelidsd: %s", bundle.error().c_str());
  if (!found) return -1;
  *plugIn = std::move(bundle);
  *interface = found;
  return 0;
}

void releaseProcAddress(platform::Bundle* plugIn, void* interface) {
  // The interface's Release is code of the bundle, so it has to run before the bundle is let go.
  if (interface && tableOf(interface)->Release) tableOf(interface)->Release(interface);
  if (plugIn) plugIn->release();
}

}  // namespace velmora::pdiscovery
