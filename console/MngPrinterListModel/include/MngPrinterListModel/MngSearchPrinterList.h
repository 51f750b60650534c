#pragma once
// A printer list that a search through the discovery plug-in fills. A search runs on a detached
// thread of its own; found printers arrive in batches on the plug-in's threads and are added at
// once (the list takes its lock); the caller hears of every batch and of the end through
// ISearchResultCb, on those threads. Only QOLT printers are kept: the plug-in reports only such
// printers for network and USB searches, and the device id of every Bonjour printer is read and
// checked here.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "CommonUtil/CallbackDrain.h"
#include "MngPrinterListModel/MngPrinterList.h"

struct _tagPDPrinterInfo;
typedef struct _tagPDPrinterInfo tagPDPrinterInfo;
class CConnectionController;

class ISearchResultCb {
 public:
  virtual ~ISearchResultCb() = default;
  virtual void SearchPrinterNotifyCallback() = 0;
  // The result of PDSearchPrinter (velmora/discovery.h: 0 found, 1 cancelled, 2 nothing
  // answered, 4 only devices that cannot be managed, 5 no Bonjour daemon, 6 answers lost, 257 to
  // 262 the community name refused, 3 any other failure, also of the plug-in itself); 4 also
  // when every Bonjour printer that answered was left out here.
  virtual void SearchPrinterCompleteCallback(int result) = 0;
};

// Search types the operator chooses from.
enum : int {
  SEARCH_LOCAL_NETWORKS = 0,
  SEARCH_IPV4_ADDRESS = 1,
  SEARCH_IPV6_ADDRESS = 2,
  SEARCH_USB = 3,
  SEARCH_BONJOUR = 4,
};

class CMngSearchPrinterList : public CMngPrinterList {
 public:
  explicit CMngSearchPrinterList(CConnectionController* controller);
  // A search still running reaches this list until it ends: it is cancelled and waited for (its
  // callbacks never wait for the deleting thread), at most kDeleteWaitLimit.
  ~CMngSearchPrinterList() override;
  static constexpr std::chrono::seconds kDeleteWaitLimit{30};

  // True when the search thread was started (the list is not emptied first); false once stopped.
  bool SearchPrinter(ISearchResultCb* callback, int searchType, const char* address, uint32_t timeout,
                     uint32_t hopCount, uint32_t cancelInterval, const char* communityName);
  void CancelPrinter() { m_cancel = true; }
  // False from just before the completion callback: see SearchThreadsLeft for the callback's end.
  bool IsSearching() const { return m_searching; }
  // Search threads that have not yet returned from their last callback.
  int SearchThreadsLeft() const { return *m_threads; }
  // Cancels the search that runs, refuses new ones and skips the callbacks still to come, then
  // calls pumpEvents (may be empty) over and over until no search thread or plug-in callback is
  // left in this list's code: true, or false when limit passed first. Stays stopped.
  bool StopAndWait(const std::function<void()>& pumpEvents, std::chrono::milliseconds limit);
  void StartSearch() { m_searching = true; }
  void FinishSearch() { m_searching = false; }
  void SetRetryInfo(uint32_t count, uint32_t interval) {
    m_retryCount = count;
    m_retryInterval = interval;
  }

  // The search thread's body.
  static void seachMainThread(CMngSearchPrinterList* list);
  // The plug-in's callbacks; user is the list.
  static void cbSearchNotify(const tagPDPrinterInfo* records, unsigned long count, void* user);
  static void cbSearchCancel(int reason, int* cancel, void* user);

  // "262144" (0x40000) when the device id's SOJ lists VRMPu, else "0"; false when the plug-in
  // could not be asked.
  bool GetPortOption(const tagPDPrinterInfo* record, std::string& option) const;
  // Extended QOLT support: a Bonjour printer, or one whose SOJ lists VRMP.
  bool AnalyzeVrmp(const tagPDPrinterInfo* record) const;

 private:
  // One found printer as a record; false when it is to be left out.
  bool RecordOf(const tagPDPrinterInfo& found, CBasePrinterInfo& record) const;
  // The search's result as the list saw it, logged.
  int ResultSeen(unsigned result) const;

  ISearchResultCb* m_pCallback = nullptr;
  std::atomic<bool> m_searching{false};
  std::atomic<bool> m_cancel{false};
  std::atomic<unsigned> m_added{0};    // printers of the running search added to the list
  std::atomic<unsigned> m_leftOut{0};  // and those left out (Bonjour printers without QOLT)
  // Shared with the search threads, which count themselves out after their last callback, when
  // the list may already be gone.
  std::shared_ptr<std::atomic<int>> m_threads = std::make_shared<std::atomic<int>>(0);
  velmora::commonutil::CallbackDrain m_drain;
  int m_searchType = 0;
  std::string m_address;
  uint32_t m_timeout = 0;
  uint32_t m_hopCount = 0;
  uint32_t m_cancelInterval = 0;
  std::string m_communityName;
  uint32_t m_retryCount = 0;
  uint32_t m_retryInterval = 0;
  std::shared_ptr<CConnectionController> m_pConController;  // a share of the one given
};
