#pragma once
// The Bonjour search of one search thread (type 6): browses for the printers' service type and
// reports every service instance of the first batch, until the batch ends, the timer fires or
// the search is cancelled.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "PDiscovery/service_browser.h"
#include "search_types.h"

namespace velmora::pdiscovery {

// The browsing object. Shared by the search thread and its browse thread, so it stays alive
// until the browse thread has ended, whoever lets go of it first.
class PDBonjourSearch : public IBrowseEvents, public std::enable_shared_from_this<PDBonjourSearch> {
 public:
  explicit PDBonjourSearch(SearchThreadParam* param) : m_pThreadParam(param) {}

  // Runs the browse and waits for its end (bounded); false when it could not be run.
  bool doSearch(int* found);
  // After a doSearch that failed: browsing could not start for want of the DNS-SD daemon.
  bool noDaemon() const { return m_noDaemon; }
  // After a doSearch: the browser stopped answering, so services may be missing.
  bool incomplete() const { return m_incomplete; }
  void cancelSearch();

  void serviceFound(const std::string& name, const std::string& type, const std::string& domain) override;
  void allForNow() override { searchTermination(); }

  // How long the search thread waits for the browse thread after its first wait ran out.
  static void setAbandonWaitForTesting(std::chrono::milliseconds wait);

 private:
  // On the browse thread; touches the parameter only through reports.
  void browse(const std::string& type, unsigned timeoutMs);
  void searchTermination() { stopSearch(); }
  void stopSearch();
  // Stops reporting; after it returns no report is running and none will touch the parameter.
  void abandon();
  // On the search thread, once browsing has ended without failure: the services found.
  void reportPending();

  SearchThreadParam* const m_pThreadParam;
  std::atomic<int> m_numFound{0};
  std::atomic<bool> m_searchCancel{false};
  std::atomic<bool> m_failed{false};
  std::atomic<bool> m_noDaemon{false};
  std::atomic<bool> m_incomplete{false};

  std::mutex m_stateMutex;  // m_stopRequested, m_stopped, m_session
  std::condition_variable m_stoppedSignal;
  bool m_stopRequested = false;
  bool m_stopped = false;
  IBrowseSession* m_session = nullptr;

  std::mutex m_reportMutex;  // one report at a time; abandon() waits for a running one
  std::set<std::tuple<std::string, std::string, std::string>> m_reported;
  std::vector<tagPDPrinterInfo> m_pending;  // found, reported once browsing ended without failure
  std::thread m_browseThread;
};

namespace PDBonjourSearchWrap {
void* create(void* param);
bool doSearch(void* search, int* found);
bool noDaemon(void* search);
bool incomplete(void* search);
void cancelSearch(void* search);
void dispose(void* search);
}  // namespace PDBonjourSearchWrap

class CBonjourDiscovery : public IBaseDiscovery {
 public:
  ~CBonjourDiscovery() override;
  void DoSearchAndNotify(void* param) override;
  void CancelSearch() override;

 private:
  std::mutex m_searchMutex;
  void* m_search = nullptr;
};

}  // namespace velmora::pdiscovery
