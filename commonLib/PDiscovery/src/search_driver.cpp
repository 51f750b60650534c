/*
 * Runs one printer search and returns when its threads have ended. searchPrinter copies the
 * request, binds the SNMP plug-in and fills one parameter block per search thread: two for a
 * multicast search, one otherwise. startAndWait starts those threads and, if wanted, a cancel
 * thread that polls the caller's callback; they work together through the shared cancel flag and
 * each block's done flag and search pointer. The results are then combined, and the plug-in is
 * released last, when no thread can use it any more.
 */
#include "search_driver.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "bonjour_discovery.h"
#include "logsink/logsink.h"
#include "snmp_binding.h"
#include "snmp_discovery.h"
#include "usb_discovery.h"

namespace velmora::pdiscovery {
namespace {

// Types above the SNMP ones other than Bonjour, unknown ones included, get the USB search. A
// failed allocation yields null, which searchThreadMain turns into PD_ERROR.
IBaseDiscovery* makeSearch(uint32_t type) {
  if (type <= PD_SEARCH_SNMP_V6) return new (std::nothrow) CSnmpDiscovery;
  if (type == PD_SEARCH_BONJOUR) return new (std::nothrow) CBonjourDiscovery;
  return new (std::nothrow) CUsbDiscovery;
}

void searchThreadMain(SearchThreadParam* param) {
  if (!param) {
    COMLOG_E(PD_ERROR, "searchThreadMain -- (invalid parameter) ");
    return;
  }
  std::unique_ptr<IBaseDiscovery> search(makeSearch(param->request->searchType));
  if (!search) {
    COMLOG_E(PD_ERROR, "searchThreadMain -- (fail alloc memory) ");
    // Sets done as well as the result; without it the cancel thread would go on polling for this
    // search.
    param->finish(PD_ERROR);
    return;
  }
  {
    std::lock_guard lock(param->searchMutex);
    param->search = search.get();
  }
  search->DoSearchAndNotify(param);
  // The object is deleted with the mutex held, so cancelThreadMain finds either a live search or
  // null, not a deleted one.
  std::lock_guard lock(param->searchMutex);
  param->search = nullptr;
  search.reset();
}

// Queries the cancel callback every interval while the search runs; false once the flag is set.
void pollCancel(SearchThreadParam& param, std::atomic<int>& flag) {
  if (flag != 0) return;
  // done is checked only between sleeps: with an interval of 5, a search that ends after 12
  // seconds is noticed at about 15, following one more query, and searchPrinter returns no sooner.
  while (!param.done) {
    std::this_thread::sleep_for(std::chrono::seconds(param.cancelInterval));
    int cancel = flag;
    param.cancelQuery(1, &cancel, param.user);
    flag = cancel;
    if (cancel != 0) return;
  }
}

// Only the value 1 cancels. Another non-zero answer, such as 2, ends the polling for both blocks
// while the searches run on. The second block is polled only once the first search is done.
void cancelThreadMain(SearchThreadParam* params, size_t count, std::atomic<int>& flag) {
  pollCancel(params[0], flag);
  if (count > 1 && flag != 1) pollCancel(params[1], flag);
  if (flag != 1) return;
  for (size_t i = 0; i < count; ++i) {
    std::lock_guard lock(params[i].searchMutex);
    if (params[i].search && !params[i].done) {
      COMLOG_I(0, "search canceled.");
      params[i].search->CancelSearch();
    }
  }
}

bool startThread(std::thread& thread, auto body) {
  try {
    thread = std::thread(std::move(body));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Starts the threads and waits for all of them; false when one could not be started.
bool startAndWait(SearchThreadParam* params, size_t count, const tagPDSearchInfo& request,
                  PDCancelQueryCallback cancelQuery, std::atomic<int>& flag) {
  std::thread first, second, cancel;
  if (!startThread(first, [params] { searchThreadMain(&params[0]); })) {
    COMLOG_E(PD_ERROR, "fail create searchThread for unicast or v4 multicast ");
    return false;
  }
  bool ok = true;
  if (count > 1) {
    params[1].ipv6 = 1;
    if (!startThread(second, [params] { searchThreadMain(&params[1]); })) {
      COMLOG_E(PD_ERROR, "fail create searchThread for v6 multicast ");
      ok = false;
    }
  }
  // With an interval of 0 the polling would run without pause, so 0 means no cancel thread.
  if (ok && cancelQuery && request.cancelInterval != 0 &&
      !startThread(cancel, [params, count, &flag] { cancelThreadMain(params, count, flag); })) {
    COMLOG_E(PD_ERROR, "fail create cancelThread ");
    ok = false;
  }
  // Needed after a failed start too: running threads still use params and flag, which belong to
  // searchPrinter, and destroying a joinable std::thread terminates the process.
  for (std::thread* t : {&first, &second, &cancel})
    if (t->joinable()) t->join();
  return ok;
}

}  // namespace

namespace {

// A half that ran its search to the end, whatever it found.
bool ranToTheEnd(unsigned result) {
  return result == PD_FOUND || result == PD_NOT_FOUND || result == PD_NOT_MANAGEABLE ||
         result == PD_INCOMPLETE;
}

}  // namespace

// A half that failed or was cancelled decides the result, the first before the second: PD_FOUND
// with PD_CANCELLED gives PD_CANCELLED. PD_FOUND with PD_INCOMPLETE gives PD_INCOMPLETE.
unsigned combineResults(unsigned first, unsigned second) {
  if (!ranToTheEnd(first)) return first;
  if (!ranToTheEnd(second)) return second;
  // Lost answers outweigh a full list, a printer found outweighs devices that cannot be managed.
  for (unsigned result : {PD_INCOMPLETE, PD_FOUND, PD_NOT_MANAGEABLE})
    if (first == result || second == result) return result;
  return PD_NOT_FOUND;
}

unsigned searchPrinter(const tagPDSearchInfo* request, PDNotifyCallback notify,
                       PDCancelQueryCallback cancelQuery, void* user) {
  COMLOG_I(0, "PDSearchPrinter -- >");
  if (!request || !notify) {
    COMLOG_E(PD_ERROR, "PDSearchPrinter < -- (invalid parameter) ");
    return PD_ERROR;
  }
  tagPDSearchInfo copy;
  // Only the struct is copied: optionText still points to the caller's text, which must last until
  // the call returns.
  std::memcpy(&copy, request, sizeof copy);
  const uint32_t requestWord = request->searchType;
  copy.searchType = requestWord & 0xFFFF;
  copy.ipaddr[sizeof copy.ipaddr - 1] = '\0';  // read as text below; the search copies it bounded again

  platform::Bundle plugIn;
  void* procs = nullptr;
  // Done for every search type, so USB and Bonjour searches also fail when the plug-in cannot be
  // bound.
  if (initProcAddress(&plugIn, &procs) != 0) {
    COMLOG_E(PD_ERROR, "PDSearchPrinter < -- (fail Load SNMPSearchLibrary) ");
    return PD_ERROR;
  }
  std::mutex notifyMutex;
  COMLOG_I(0,
           "ipaddr = (%s), searchType = (%d), isEachNotify = (%d), searchTimeout = (%d), ttl = (%d), "
           "cancelInterval = (%d)",
           copy.ipaddr, static_cast<int>(copy.searchType), static_cast<int>(copy.isEachNotify),
           static_cast<int>(copy.searchTimeout), static_cast<int>(copy.ttl),
           static_cast<int>(copy.cancelInterval));

  unsigned result = PD_ERROR;
  const size_t count = copy.searchType == PD_SEARCH_SNMP_MULTICAST ? 2 : 1;
  std::atomic<int> cancelFlag{0};
  std::unique_ptr<SearchThreadParam[]> params(new (std::nothrow) SearchThreadParam[count]);
  if (!params) {
    COMLOG_E(PD_ERROR, "PDSearchPrinter < -- (fail alloc memory) ");
  } else {
    for (size_t i = 0; i < count; ++i) {
      SearchThreadParam& p = params[i];
      p.request = &copy;
      p.cancelInterval = copy.cancelInterval;
      p.cancelFlag = &cancelFlag;
      p.notify = notify;
      p.cancelQuery = cancelQuery;
      p.user = user;
      p.notifyMutex = &notifyMutex;
      const uint32_t timeoutMs = copy.searchTimeout;  // a packed field: read by value
      p.timeoutMs = timeoutMs == 0 ? PD_DEFAULT_TIMEOUT_MS : timeoutMs;
      p.ttl = copy.ttl;
      p.searchProcs = procs;
      p.requestWord = requestWord;
    }
    // When a thread could not be started, result stays PD_ERROR even if the other search ran and
    // reported printers.
    if (startAndWait(params.get(), count, copy, cancelQuery, cancelFlag)) {
      result = params[0].result;
      if (count > 1) result = combineResults(result, params[1].result);
    }
  }
  params.reset();
  releaseProcAddress(&plugIn, procs);
  COMLOG_I(result, "PDSearchPrinter < --");
  return result;
}

}  // namespace velmora::pdiscovery
