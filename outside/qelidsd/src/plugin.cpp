// The COM-style face of the SNMP search stand-in: one exported factory, the instance with its
// reference count, QueryInterface, and the table entries that forward to SearchInstance.
#include <sys/socket.h>
#include <uuid/uuid.h>

#include <atomic>
#include <cstring>
#include <new>
#include <utility>

#include "logsink/logsink.h"
#include "search_instance.h"
#include "velmora/export_guard.h"
#include "velmora/qelidsd_api.h"

// Unmangled and visible by default, so that a host can look the factory up by its plain name.
#define QELIDSD_EXPORT extern "C" __attribute__((visibility("default")))

namespace velmora::qelidsd {
namespace {

// uuid_parse writes the bytes in the order of the text, so the caller's id must hold them in that
// order too, not in the mixed-endian layout of a Windows GUID. A text that does not parse matches
// nothing.
bool sameId(const tagQelidsdUuidBytes& bytes, const char* text) {
  uuid_t id;
  return uuid_parse(text, id) == 0 && std::memcmp(id, bytes.bytes, sizeof id) == 0;
}

SearchInstance* instanceOf(void* instance) { return static_cast<SearchInstance*>(instance); }

// Exceptions stop at this border: a failing entry answers like a refused one, and a failed
// search with an error, never as one that none answered.
template <class Result, class Body>
Result guarded(Result failure, Body&& body) {
  // Result is deduced from `failure` alone, which is why callers cast their error code to int: the
  // body's return value must convert to that same type.
  return velmora::guardExport(failure, failure, std::forward<Body>(body),
                              [](velmora::ExportFailure) { COMLOG_E(0, "qelidsd: unexpected failure"); });
}

// One reference belongs to whoever the factory hands the object to. The table pointer stays first,
// because COM-style callers reach the entries through the object's first pointer.
struct PlugInInstance {
  const tagQelidsdInterface* table;
  std::atomic<uint32_t> references{1};
};

int32_t queryInterface(void* self, tagQelidsdUuidBytes iid, void** out);
uint32_t addRef(void* self);
uint32_t release(void* self);

void* createInstance() {
  return guarded(static_cast<void*>(nullptr), []() -> void* {
    auto* instance = new (std::nothrow) SearchInstance;
    // Without its eventfd an instance could not wake a search to cancel it, so it is dropped here
    // and the caller gets null.
    if (instance && !instance->valid()) {
      delete instance;
      instance = nullptr;
    }
    return instance;
  });
}

void deleteInstance(void* instance) { delete instanceOf(instance); }

int optSetting(void* instance, QELNSCH_SETTING_FLAGS flag, unsigned value) {
  if (!instance) return QELNSCH_E_INVALID_INSTANCE;
  switch (flag) {
    case QELNSCH_SETTING_TIMEOUT_MS: instanceOf(instance)->setTimeout(value); return QELNSCH_OK;
    // The cast to int cannot turn negative, because reportLost() caps the count at INT32_MAX.
    case QELNSCH_QUERY_LOST_ANSWERS: return static_cast<int>(instanceOf(instance)->lostAnswers());
    default: return QELNSCH_E_INVALID_ARGUMENT;
  }
}

int setCommunityName(void* instance, const char* community) {
  if (!instance) return QELNSCH_E_INVALID_INSTANCE;
  return guarded(static_cast<int>(QELNSCH_E_MEMORY),
                 [&] { return instanceOf(instance)->setCommunity(community); });
}

// The report callback runs inside the guarded body, on the calling thread, before this entry
// returns.
int searchV4(void* instance, const char* address, QelidsdReportCallback report, void* context) {
  if (!instance) return 0;
  return guarded(static_cast<int>(QELNSCH_E_MEMORY),
                 [&] { return instanceOf(instance)->search(AF_INET, address, report, context); });
}

int searchV6(void* instance, const char* address, QelidsdReportCallback report, void* context) {
  if (!instance) return 0;
  return guarded(static_cast<int>(QELNSCH_E_MEMORY),
                 [&] { return instanceOf(instance)->search(AF_INET6, address, report, context); });
}

// Touches only an atomic flag and the eventfd, so another thread may call it while a search runs.
void cancelSearch(void* instance) {
  if (instance) instanceOf(instance)->cancel();
}

int enumSearchInfo(void* instance, tagSearchPrinterInfo* info, unsigned* count) {
  if (!instance) return QELNSCH_E_INVALID_INSTANCE;
  return instanceOf(instance)->enumerate(info, count);
}

// Filled by position, so the order must follow tagQelidsdInterface. Entries of the same signature,
// such as searchV4 and searchV6, would swap without a compile error.
const tagQelidsdInterface kTable = {
    nullptr,    queryInterface,   addRef,   release,  createInstance, deleteInstance,
    optSetting, setCommunityName, searchV4, searchV6, cancelSearch,   enumSearchInfo,
};

int32_t queryInterface(void* self, tagQelidsdUuidBytes iid, void** out) {
  if (!out) return QELIDSD_E_NOINTERFACE;
  *out = nullptr;
  // Both ids lead to the same object and table, so asking for either gives back the pointer passed
  // in.
  if (!self || !(sameId(iid, QELIDSD_INTERFACE_ID) || sameId(iid, QELIDSD_IUNKNOWN_ID)))
    return QELIDSD_E_NOINTERFACE;
  // Counted before the pointer is handed out: the caller owes one release() for it.
  addRef(self);
  *out = self;
  return QELIDSD_S_OK;
}

uint32_t addRef(void* self) { return self ? ++static_cast<PlugInInstance*>(self)->references : 0; }

uint32_t release(void* self) {
  if (!self) return 0;
  auto* instance = static_cast<PlugInInstance*>(self);
  // The decrement's own result is used, not a second read, so that of several threads releasing at
  // once just one sees 0 and deletes.
  const uint32_t left = --instance->references;
  if (left == 0) delete instance;
  return left;
}

}  // namespace
}  // namespace velmora::qelidsd

QELIDSD_EXPORT void* QelidsdPlugInFactory(const tagQelidsdUuidBytes* factory,
                                          const tagQelidsdUuidBytes* type) {
  using namespace velmora::qelidsd;
  if (!factory || !type || !sameId(*factory, QELIDSD_FACTORY_ID) || !sameId(*type, QELIDSD_TYPE_ID))
    return nullptr;
  // Starts with one reference, which the caller gives up through release(). When memory runs out
  // the result is null, as for unknown ids.
  auto* instance = new (std::nothrow) PlugInInstance{&kTable};
  return instance;
}
