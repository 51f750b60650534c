/*
 * Loads the transport plug-in on first use and forwards connecting, sending, releasing and XML
 * building to its entry points. LoadPlugin publishes one filled binding through an atomic pointer,
 * and objects only borrow it. A connection runs from Initialize through SendCommand to Terminate,
 * and the handle from Initialize marks the object as connected. Answers go back through
 * FreeCommandResponse, which needs the binding but not the connection, so it still works after
 * Terminate. An entry point that could not be bound fails just the calls that use it.
 */
#include "picott/picott_mng.h"

#include <limits.h>

#include <atomic>
#include <mutex>
#include <new>
#include <string>

#include "admbase/admbase.h"
#include "logsink/logsink.h"
#include "platform/bundle.h"
#include "velmora/qolt_transport_binding.h"

namespace {

constexpr unsigned kLoadLockTimeoutMs = 3000;
constexpr uint32_t kExtValueBits = 10;  // bits 6-15 of the extended retry word
// Ten bits give 1023, the largest value that stays below the flag bits.
constexpr uint32_t kExtValueMax = (1u << kExtValueBits) - 1;

}  // namespace

// The transport is loaded once and never released (the loader keeps it mapped anyway): answers,
// handles and bound pointers of every object stay valid for the life of the process. Entry points
// are looked up one by one, so that each call still names the one that is missing.
struct CPicottMng::LoadedTransport {
  velmora::platform::Bundle bundle;
  velmora::TransportBinding entry;
};

namespace {

// Guards loading only; once the binding is published, callers get by with the atomic pointer.
std::mutex g_loadMutex;
// Stays null until a load succeeds and is not replaced afterwards, so a pointer read from it can
// be kept.
std::atomic<const CPicottMng::LoadedTransport*> g_transport{nullptr};

}  // namespace

CPicottMng::CPicottMng() = default;

CPicottMng::~CPicottMng() {
  if (m_hpicott != nullptr) Terminate();
}

const CPicottMng::LoadedTransport* CPicottMng::LoadPlugin() {
  if (const LoadedTransport* loaded = g_transport.load(std::memory_order_acquire)) return loaded;
  std::lock_guard threads(g_loadMutex);  // threads of the process wait here, not on the file lock
  // Another thread may have finished loading while this one waited; without a second look the
  // plug-in would be loaded again and the published binding replaced.
  if (const LoadedTransport* loaded = g_transport.load(std::memory_order_acquire)) return loaded;
  char path[PATH_MAX + 1] = {};
  if (!admbase::getLibPath(PICOTT_BUNDLE_NAME, path, sizeof(path))) {
    COMLOG_E(0, "getLibPath() failed.");
    return nullptr;
  }
  char lockPath[1024] = {};
  if (admbase::create_standard_mutex_name("picott", lockPath, sizeof(lockPath)) == nullptr) {
    return nullptr;
  }
  void* lock = nullptr;
  // A failure here or below is not remembered: g_transport stays null and the next call tries
  // again.
  if (admbase::multi_thread_lock(lockPath, &lock, kLoadLockTimeoutMs) != 0) return nullptr;
  auto* loaded = new (std::nothrow) LoadedTransport;
  if (loaded && loaded->bundle.load(path)) {
    // Every slot is filled before the release store below, so a thread that acquires the pointer
    // never sees a half-filled table.
    loaded->entry.forEachExport([&](auto& slot, const char* name) { loaded->bundle.bind(slot, name); });
    g_transport.store(loaded, std::memory_order_release);
  } else {
    COMLOG_E(0, "LoadLibrary(%s) failed.", path);
    // Also reached when the allocation failed; deleting null does nothing.
    delete loaded;
    loaded = nullptr;
  }
  admbase::multi_thread_unlock(lock);
  return loaded;
}

bool CPicottMng::Initialize(const _tagConnectInfo* connection, unsigned portType, const char* service,
                            const char* operation) {
  COMLOG_D(0, "CPicottMng::Initialize(conninfo %#08X %s %s)", portType, service ? service : "(null)",
           operation ? operation : "(null)");
  // The arguments of a repeated call are ignored and the existing connection is kept.
  if (m_hpicott != nullptr) {
    COMLOG_E(0, "CPicottMng::Initialize called more than once.");
    return true;
  }
  // Reached when the object has a binding but no connection, after Terminate or a failed attempt
  // to connect; the binding is used again.
  if (m_dllHandle) {
    COMLOG_E(0, "CPicottMng::Initialize unexpected status.");
  } else {
    m_dllHandle = LoadPlugin();
    if (!m_dllHandle) {
      COMLOG_E(0, "LoadLibrary() failed. name[%s]", PICOTT_BUNDLE_NAME);
      return false;
    }
  }
  auto initialize = m_dllHandle->entry.Initialize;
  if (initialize == nullptr) {
    COMLOG_E(0, "GetProcAddress(DLL_FUNC_INITIALIZE) failed.");
    return false;
  }
  HPICOTT handle = initialize(connection, portType, service, operation);
  if (handle == nullptr) {
    COMLOG_E(0, "pInitialize() failed.");
    return false;
  }
  // Stored only on success, so after a failure the object counts as unconnected and Initialize may
  // be called again.
  m_hpicott = handle;
  return true;
}

void CPicottMng::Terminate() {
  if (!m_dllHandle) {
    COMLOG_E(0, "m_dllHandle is NULL.");
    return;
  }
  auto terminate = m_dllHandle->entry.Terminate;
  if (terminate == nullptr) {
    COMLOG_E(0, "GetProcAddress(DLL_FUNC_TERMINATE) failed.");
    return;
  }
  terminate(m_hpicott);
  // Only the connection is forgotten. m_dllHandle stays set, so outstanding answers can still be
  // released and the destructor does not terminate twice.
  m_hpicott = nullptr;
}

// Packs flags, extension value and attempt into one word. For example, flagWord 0x00050003,
// attempt 2 and extValue 5 give 0x00050000 | 0x140 | 2 = 0x00050142; the low half of flagWord is
// dropped.
uint32_t CPicottMng::ExtendedRetryWord(uint32_t flagWord, unsigned attempt, uint16_t extValue) {
  // Cutting to the low bits would turn 1024 into 0; the largest value that fits is the nearest.
  uint32_t value = extValue;
  if (value > kExtValueMax) {
    COMLOG_E(value, "extension value %u does not fit in %u bits; sent as %u.", static_cast<unsigned>(value),
             kExtValueBits, kExtValueMax);
    value = kExtValueMax;
  }
  // The remainder keeps the attempt within bits 0-5, so attempt 64 is sent as 0 instead of
  // spilling into the extension value.
  return (flagWord & 0xFFFF0000u) | (value << 6) | (attempt % 64);
}

unsigned CPicottMng::SendCommand(const _tagConnectInfo* connection, const _tagCommRetry* retry,
                                 const _tagCommRetry* retry2, unsigned attempt, uint16_t extValue,
                                 const _tagCmdSpec* request, const _tagXmlNameSpace* namespaces,
                                 unsigned long namespaceCount, _tagCmdSpec** answers, unsigned* answerCount,
                                 const tagPICOTT_CALLBACK_INFO* callbacks, unsigned callbackCount) {
  if (m_hpicott == nullptr || !m_dllHandle) {
    COMLOG_E(0, "Initialize not called:hpicott=%p, hdll=%p.", m_hpicott,
             static_cast<const void*>(m_dllHandle));
    return PICOTT_E_GENERAL;
  }
  // Zeroed first, so without retry2 the interval and the flag bits are 0 while the attempt and the
  // extension value are still sent.
  _tagCommRetry extended{};
  if (retry2 != nullptr) {
    extended.retryCount = ExtendedRetryWord(retry2->retryCount, attempt, extValue);
    extended.retryInterval = retry2->retryInterval;
  } else {
    extended.retryCount = ExtendedRetryWord(0, attempt, extValue);
  }
  auto send = m_dllHandle->entry.SendCommand;
  if (send == nullptr) {
    COMLOG_E(0, "failed to get procaddress for SendCommand.");
    return PICOTT_E_GENERAL;
  }
  // The transport gets the address of m_bidi, so IsBidiOn reports whatever it leaves there.
  return send(connection, retry, &extended, request, namespaces, namespaceCount, answers, answerCount,
              &m_bidi, m_hpicott, callbacks, callbackCount);
}

void CPicottMng::FreeCommandResponse(_tagCmdSpec* answers, unsigned count) {
  if (!m_dllHandle) {
    // With no binding, releasing null is a quiet no-op; only real answers that cannot be returned
    // are logged.
    if (answers != nullptr) COMLOG_E(0, "dll handle is lost.");
    return;
  }
  auto release = m_dllHandle->entry.freeCommandResponse;
  if (release == nullptr) {
    COMLOG_E(0, "failed to get procaddress for freeCommandResponse.");
    return;
  }
  release(answers, count);
}

unsigned CPicottMng::CreateXMLfromCmdSpec(const _tagCmdSpec* record, char* buffer, unsigned long bufferSize,
                                          unsigned long* sizeOut, const _tagXmlNameSpace* namespaces,
                                          unsigned long namespaceCount) {
  // Being static, this takes the process's binding directly and may be the call that first loads
  // it; no connection is needed.
  const LoadedTransport* transport = LoadPlugin();
  if (!transport) {
    COMLOG_E(0, "dll load error.");
    return PICOTT_E_GENERAL;
  }
  auto create = transport->entry.CreateXMLfromCmdSpec;
  unsigned code = PICOTT_E_GENERAL;
  if (create == nullptr) {
    COMLOG_E(0, "CreateXMLfromCmdSpec was not loaded.");
  } else {
    code = create(record, buffer, bufferSize, sizeOut, namespaces, namespaceCount);
  }
  return code;
}
