#include "snmp_binding.h"

#include <uuid/uuid.h>

#include <cstring>

#include "admbase/admbase.h"
#include "comlog/comlog.h"
#include "platform/bundle.h"
#include "velmora/qelidsd_api.h"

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

const tagQelidsdInterface* tableOf(void* instance) { return *static_cast<tagQelidsdInterface**>(instance); }

// The search interface of the loaded bundle, or null.
void* queryInterface(void* bundle) {
  auto factory =
      reinterpret_cast<PFN_QelidsdPlugInFactory>(platform::bundleSymbol(bundle, QELIDSD_FACTORY_SYMBOL));
  tagQelidsdUuidBytes factoryId, typeId, interfaceId;
  if (!factory || !uuidBytes(QELIDSD_FACTORY_ID, &factoryId) || !uuidBytes(QELIDSD_TYPE_ID, &typeId) ||
      !uuidBytes(QELIDSD_INTERFACE_ID, &interfaceId)) {
    COMLOG_E(0, "qelidsd: factory or identifiers missing");
    return nullptr;
  }
  void* instance = factory(&factoryId, &typeId);
  if (!instance || !tableOf(instance) || !tableOf(instance)->QueryInterface || !tableOf(instance)->Release) {
    COMLOG_E(0, "qelidsd: no instance of the search type");
    return nullptr;
  }
  void* interface = nullptr;
  if (tableOf(instance)->QueryInterface(instance, interfaceId, &interface) != QELIDSD_S_OK || !interface ||
      !tableOf(interface)) {
    COMLOG_E(0, "qelidsd: no search interface");
    interface = nullptr;
  }
  tableOf(instance)->Release(instance);
  return interface;
}

}  // namespace

int initProcAddress(void** plugIn, void** interface) {
  if (!plugIn || !interface) return -1;
  *plugIn = *interface = nullptr;
  char path[kPathSize];
  if (!admbase::createFilePathFromModulePath(QELIDSD_BUNDLE_NAME, path, sizeof path)) return -1;
  char lockPath[kPathSize];
  void* lock = nullptr;
  if (!admbase::create_standard_mutex_name("qelidsd", lockPath, sizeof lockPath) ||
      admbase::multi_thread_lock(lockPath, &lock, kLoadLockTimeoutMs) != 0) {
    COMLOG_E(0, "qelidsd: lock not obtained");
    return -1;
  }
  std::string error;
  void* bundle = platform::loadBundle(path, &error);
  void* found = bundle ? queryInterface(bundle) : nullptr;
  admbase::multi_thread_unlock(lock);
  if (!bundle) COMLOG_E(0, "qelidsd: %s", error.c_str());
  if (!found) {
    platform::releaseBundle(bundle);
    return -1;
  }
  *plugIn = bundle;
  *interface = found;
  return 0;
}

void releaseProcAddress(void* plugIn, void* interface) {
  if (interface && tableOf(interface)->Release) tableOf(interface)->Release(interface);
  platform::releaseBundle(plugIn);
}

}  // namespace velmora::pdiscovery
