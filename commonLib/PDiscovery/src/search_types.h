#pragma once
// What one search thread of PDSearchPrinter works with: its parameter and the interface of the
// three search kinds.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "velmora/discovery.h"

namespace velmora::pdiscovery {

class IBaseDiscovery {
 public:
  virtual ~IBaseDiscovery() = default;
  // Runs the whole search of one thread: reports found printers through the parameter's notify
  // callback, stores the search's result in the parameter and sets its done flag.
  virtual void DoSearchAndNotify(void* param) = 0;
  // Asks a running search to end early; called from the cancel thread.
  virtual void CancelSearch() = 0;
};

// One per search thread (two for a search of type 0).
struct SearchThreadParam {
  const tagPDSearchInfo* request = nullptr;  // the copy: searchType holds the type alone
  uint16_t cancelInterval = 0;
  std::atomic<int>* cancelFlag = nullptr;  // shared by the call; 1: cancelled
  PDNotifyCallback notify = nullptr;
  PDCancelQueryCallback cancelQuery = nullptr;
  std::atomic<unsigned> result{PD_FOUND};
  std::atomic<unsigned> done{0};
  std::atomic<unsigned> reported{0};             // printers this search has reported
  std::atomic<uint32_t> portType{PD_PORT_IPV4};  // of the current SNMP search
  void* user = nullptr;
  IBaseDiscovery* search = nullptr;  // guarded by searchMutex
  int ipv6 = 0;                      // 1: the IPv6 half of a search of type 0
  std::mutex* notifyMutex = nullptr;
  uint32_t timeoutMs = PD_DEFAULT_TIMEOUT_MS;
  uint32_t ttl = 0;
  void* searchProcs = nullptr;  // the SNMP search plug-in's interface
  uint32_t requestWord = 0;     // the caller's first word, option bits included
  // Serialises the cancel thread's CancelSearch with the end of the search object.
  std::mutex searchMutex;

  void finish(unsigned searchResult) {
    result = searchResult;
    done = 1;
  }
  bool cancelled() const { return cancelFlag && cancelFlag->load() == 1; }
};

}  // namespace velmora::pdiscovery
