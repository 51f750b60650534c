/*
 * Runs one Bonjour search: a browse thread collects service instances while the search thread
 * waits for it, then reports them through the caller's notify function. CBonjourDiscovery creates
 * the search object, runs it, turns the outcome into a result code and hands that to the
 * parameter's finish. Two mutexes divide the shared state: m_stateMutex guards the stop flags and
 * the session pointer, m_reportMutex the collected services. Where both are needed, m_reportMutex
 * is taken first. Batch end, timer and cancel all stop browsing through stopSearch.
 */
#include "bonjour_discovery.h"

#include <chrono>
#include <new>

#include "logsink/logsink.h"
#include "record_text.h"
#include "report_log.h"

namespace velmora::pdiscovery {
namespace {

using Clock = std::chrono::steady_clock;

// Upper bound for one iteration, so a stop request whose wakeup found no session yet is still
// noticed after about 100 ms.
constexpr unsigned kIterateSliceMs = 100;
std::atomic<long long> g_abandonWaitMs{180000};

std::string withTrailingDot(const std::string& text) {
  return text.empty() || text.back() == '.' ? text : text + ".";
}

std::string withoutTrailingDot(std::string text) {
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

// The service type of the request: optionText when the caller's word asks for it and it is not
// empty, else the printers' type.
std::string requestedType(const SearchThreadParam& p) {
  if ((p.requestWord & PD_OPTION_SERVICE_TYPE) && p.request && p.request->optionText &&
      p.request->optionText[0])
    return p.request->optionText;
  return PD_DEFAULT_BONJOUR_TYPE;
}

// The opaque handle points to a heap-allocated shared_ptr, not to the search itself. Deleting it
// gives up one reference, and the object lives on while a browse thread holds another.
std::shared_ptr<PDBonjourSearch>* holder(void* search) {
  return static_cast<std::shared_ptr<PDBonjourSearch>*>(search);
}

}  // namespace

void PDBonjourSearch::setAbandonWaitForTesting(std::chrono::milliseconds wait) {
  g_abandonWaitMs = wait.count();
}

bool PDBonjourSearch::doSearch(int* found) {
  if (!m_pThreadParam) {
    COMLOG_E(PD_ERROR, "m_pThreadParam is NULL.");
    return false;
  }
  if (!found) {
    COMLOG_E(PD_ERROR, "invalid parameter.");
    return false;
  }
  const unsigned timeoutMs = m_pThreadParam->timeoutMs;
  m_searchCancel = false;
  try {
    // Type and time-out are captured by value and the object through a shared_ptr, so a thread
    // left behind needs neither this stack frame nor the parameter for them. shared_from_this
    // requires an object owned by a shared_ptr, as create makes it.
    m_browseThread = std::thread([self = shared_from_this(), type = requestedType(*m_pThreadParam),
                                  timeoutMs] { self->browse(type, timeoutMs); });
  } catch (const std::exception&) {
    COMLOG_E(PD_ERROR, "browse thread could not start.");
    return false;
  }
  std::unique_lock lock(m_stateMutex);
  // Twice the time-out leaves room beyond the browse thread's own timer: with 5000 ms browsing
  // ends after 5 s and this wait after 10 s. The 2ull keeps the doubling from wrapping in unsigned
  // arithmetic.
  if (!m_stoppedSignal.wait_for(lock, std::chrono::milliseconds(2ull * timeoutMs),
                                [&] { return m_stopped; })) {
    // What it delivered after now is not reported: the search is incomplete.
    m_incomplete = true;
    // abandon() takes m_reportMutex, and serviceFound takes m_stateMutex while holding that one.
    // Keeping this lock across the call could deadlock the two threads.
    lock.unlock();
    abandon();
    stopSearch();
    lock.lock();
    if (!m_stoppedSignal.wait_for(lock, std::chrono::milliseconds(g_abandonWaitMs.load()),
                                  [&] { return m_stopped; }))
      COMLOG_E(PD_ERROR, "Search thread is not completed in time. (result=%ld)", 1L);
  }
  const bool stopped = m_stopped;
  lock.unlock();
  // A std::thread destroyed while still joinable terminates the process, so one of the two
  // branches has to run.
  if (stopped)
    m_browseThread.join();
  else
    m_browseThread.detach();  // it keeps the object alive and touches nothing of the search thread
  // A browser that stopped answering has still found what it delivered before; abandon() has
  // stopped its reports, so the pending ones are the search thread's alone. Read once: a browse
  // thread left behind may still fail.
  const bool failed = m_failed;
  if (!failed) {
    reportPending();
  } else {
    std::lock_guard report(m_reportMutex);
    if (!m_pending.empty())
      COMLOG_E(PD_ERROR, "browsing failed; %u services found before are not reported.",
               static_cast<unsigned>(m_pending.size()));
    m_pending.clear();
  }
  *found = m_numFound;
  return !failed;
}

void PDBonjourSearch::browse(const std::string& type, unsigned timeoutMs) {
  BrowseRefusal refusal = BrowseRefusal::Failed;
  std::unique_ptr<IBrowseSession> session =
      serviceBrowser().start(withoutTrailingDot(type), "", *this, &refusal);
  if (!session) {
    COMLOG_E(PD_ERROR, "browsing for %s could not start", type.c_str());
    // Set before m_failed, so whoever sees the failure also finds its reason.
    m_noDaemon = refusal == BrowseRefusal::NoDaemon;
    m_failed = true;
  } else {
    {
      // Published under the lock so that stopSearch can wake the session. A stop that came earlier
      // found a null pointer, but its flag is read at the top of the loop.
      std::lock_guard lock(m_stateMutex);
      m_session = session.get();
    }
    // The timer: whole seconds of the time-out, so below 1000 ms browsing stops at once.
    const auto deadline = Clock::now() + std::chrono::seconds(timeoutMs / 1000);
    while (true) {
      {
        std::lock_guard lock(m_stateMutex);
        if (m_stopRequested) break;
      }
      const auto now = Clock::now();
      if (now >= deadline) {
        searchTermination();
        break;
      }
      // The cast cuts off fractions, so 0.4 ms would become 0 and the loop would spin without
      // waiting; adding 1 avoids that. With 250 ms left the sum is at most 251, which the cap
      // below reduces to 100.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
      if (!session->iterate(static_cast<unsigned>(std::min<long long>(left, kIterateSliceMs)))) {
        m_failed = true;
        break;
      }
    }
    // The pointer must be cleared before the session is destroyed below, otherwise a concurrent
    // stopSearch could wake a freed session.
    std::lock_guard lock(m_stateMutex);
    m_session = nullptr;
  }
  session.reset();  // the browser is released before the search thread goes on
  std::lock_guard lock(m_stateMutex);
  m_stopped = true;
  m_stoppedSignal.notify_all();
}

void PDBonjourSearch::serviceFound(const std::string& name, const std::string& type,
                                   const std::string& domain) {
  std::lock_guard report(m_reportMutex);
  if (m_searchCancel) {
    searchTermination();
    return;
  }
  const std::string fullType = withTrailingDot(type);
  const std::string fullDomain = withTrailingDot(domain);
  // The key is built from the dotted forms, so "local" and "local." count as one domain. It stays
  // in the set even if a copy below fails, so a repeat of that instance is not tried again.
  if (!m_reported.emplace(name, fullType, fullDomain).second) return;  // another interface or protocol
  tagPDPrinterInfo info{};
  if (!copyBounded(info.deviceName, 255, name)) {
    COMLOG_E(PD_ERROR, "fail copy char instanceName");
    return;
  }
  // "Printer", "_a._tcp" and "local" become "Printer._a._tcp.local.", with the final dot that
  // splitBonjourName insists on.
  if (!copyBounded(info.serviceName, 255, name + "." + fullType + fullDomain)) {
    COMLOG_E(PD_ERROR, "fail copy char ServiceInstanceName");
    return;
  }
  info.reserved = -1;
  info.ipv4Search = -1;
  info.portType = PD_PORT_BONJOUR;
  // Held until browsing has ended: a browser that fails after some services reports none.
  m_pending.push_back(info);
}

void PDBonjourSearch::reportPending() {
  std::lock_guard report(m_reportMutex);
  // Only services found before a cancel are held, and those are reported as the search's own.
  for (tagPDPrinterInfo& info : m_pending) {
    // Locked anew for each service, so other users of this mutex can get in between two
    // notifications.
    std::lock_guard notify(*m_pThreadParam->notifyMutex);
    COMLOG_I(0, "notify from NetServiceBrowser");
    // Lives for this pass of the loop only, which is why the pointer to it is cleared after the
    // callback; a receiver must not keep it.
    tagPDDeviceId emptyId{};
    info.deviceId = &emptyId;
    logSearchedPrinter(info, "", PD_PORT_BONJOUR);
    if (m_pThreadParam->notify) m_pThreadParam->notify(&info, 1, m_pThreadParam->user);
    info.deviceId = nullptr;
    ++m_numFound;
  }
  m_pending.clear();
}

// The lock is held across wakeup on purpose: the browse thread needs the same mutex to withdraw
// m_session, so the session cannot disappear during the call.
void PDBonjourSearch::stopSearch() {
  std::lock_guard lock(m_stateMutex);
  m_stopRequested = true;
  if (m_session) m_session->wakeup();
}

// Does not take m_reportMutex and therefore returns without waiting for a running notification,
// unlike abandon().
void PDBonjourSearch::cancelSearch() {
  m_searchCancel = true;
  stopSearch();
}

// Taking the mutex waits for a running report. A later serviceFound sees the flag under the same
// mutex and adds nothing to the pending list.
void PDBonjourSearch::abandon() {
  std::lock_guard report(m_reportMutex);
  m_searchCancel = true;
}

namespace PDBonjourSearchWrap {

void* create(void* param) {
  if (!param) {
    COMLOG_E(PD_ERROR, "invalid parameter.");
    return nullptr;
  }
  try {
    return new std::shared_ptr<PDBonjourSearch>(
        std::make_shared<PDBonjourSearch>(static_cast<SearchThreadParam*>(param)));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

bool doSearch(void* search, int* found) {
  if (!search) {
    COMLOG_E(PD_ERROR, "invalid parameter.");
    return false;
  }
  return (*holder(search))->doSearch(found);
}

void cancelSearch(void* search) {
  if (!search) {
    COMLOG_E(PD_ERROR, "invalid parameter.");
    return;
  }
  (*holder(search))->cancelSearch();
}

bool noDaemon(void* search) { return search && (*holder(search))->noDaemon(); }

bool incomplete(void* search) { return search && (*holder(search))->incomplete(); }

void dispose(void* search) { delete holder(search); }

}  // namespace PDBonjourSearchWrap

CBonjourDiscovery::~CBonjourDiscovery() { PDBonjourSearchWrap::dispose(m_search); }

void CBonjourDiscovery::DoSearchAndNotify(void* context) {
  auto* param = static_cast<SearchThreadParam*>(context);
  if (!param) {
    COMLOG_E(PD_ERROR, "invalid parameter.");
    std::lock_guard lock(m_searchMutex);
    PDBonjourSearchWrap::dispose(m_search);
    m_search = nullptr;
    return;
  }
  void* search = PDBonjourSearchWrap::create(param);
  {
    // Stored under the lock, so CancelSearch on another thread sees either null or a fully built
    // search.
    std::lock_guard lock(m_searchMutex);
    m_search = search;
  }
  int found = 0;
  unsigned result;
  if (!search) {
    COMLOG_E(PD_ERROR, "PDBonjourSearch create failed.");
    result = PD_ERROR;
  } else if (!PDBonjourSearchWrap::doSearch(search, &found)) {
    COMLOG_E(PD_ERROR, "doSearch failed.");
    result = PDBonjourSearchWrap::noDaemon(search) ? PD_BROWSER_UNAVAILABLE : PD_ERROR;
  } else {
    // The first match wins: a cancelled search that reported three printers still ends as
    // PD_CANCELLED, and an incomplete one as PD_INCOMPLETE whatever it found.
    result = param->cancelled()                        ? PD_CANCELLED
             : PDBonjourSearchWrap::incomplete(search) ? PD_INCOMPLETE
             : found == 0                              ? PD_NOT_FOUND
                                                       : PD_FOUND;
  }
  {
    // Disposal shares the lock with CancelSearch, which therefore cannot reach a deleted handle.
    std::lock_guard lock(m_searchMutex);
    PDBonjourSearchWrap::dispose(m_search);
    m_search = nullptr;
  }
  COMLOG_I(result, "search completed.");
  param->finish(result);
}

void CBonjourDiscovery::CancelSearch() {
  std::lock_guard lock(m_searchMutex);
  PDBonjourSearchWrap::cancelSearch(m_search);
}

}  // namespace velmora::pdiscovery
