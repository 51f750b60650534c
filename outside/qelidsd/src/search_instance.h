#pragma once
// One search instance of the stand-in: its settings, community and time-out, the printers of its
// last search, and a cancel that reaches a search running on another thread.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "answer_receiver.h"
#include "query_rounds.h"
#include "settings.h"
#include "velmora/qelidsd_api.h"

namespace velmora::qelidsd {

class SearchInstance {
 public:
  SearchInstance();
  ~SearchInstance();
  SearchInstance(const SearchInstance&) = delete;
  SearchInstance& operator=(const SearchInstance&) = delete;

  bool valid() const { return wakeFd_ >= 0; }
  void setTimeout(unsigned milliseconds);
  int setCommunity(const char* community);

  // Sends the query to address (numeric; null: the broadcast or multicast target) and reports
  // each printer that answers until the time-out, the single printer asked for has answered,
  // or cancel(). The number of printers that answered, or a QELNSCH_ERROR_CODE when nothing
  // could be asked.
  int search(int family, const char* address, QelidsdReportCallback report, void* context);
  // Ends the running search (and every later one of this instance) within a few milliseconds.
  void cancel();

  int enumerate(tagSearchPrinterInfo* info, unsigned* count);
  // Answers lost after the last query of the last search that may hide printers.
  unsigned lostAnswers() const { return lostAnswers_; }

 private:
  struct Target;
  std::vector<Target> targets(int family, const char* address, bool* unicast) const;
  // The printers that answered (by sender), and those of them heard since the last query.
  struct Answered {
    std::set<std::string> found;
    std::set<std::string> heard;
  };
  static ssize_t sendQuery(int fd, const std::vector<uint8_t>& query, const Target& to);
  static void sendToAll(int fd, const std::vector<uint8_t>& query, const std::vector<Target>& to);
  // Reports the printer a datagram is the answer of, once per sender.
  void take(const Datagram& d, int32_t requestId, Answered& answered, QelidsdReportCallback report,
            void* context);
  // Says whether answers lost after the last query may hide printers, and how many.
  void reportLost(const QueryRounds& rounds, const Answered& answered, uint64_t lost);

  SearchSettings settings_;
  unsigned timeoutMs_ = 10000;
  std::atomic<bool> cancelled_{false};
  int wakeFd_ = -1;  // eventfd written by cancel()
  std::mutex resultsMutex_;
  std::vector<tagSearchPrinterInfo> results_;
  std::atomic<unsigned> lostAnswers_{0};
};

}  // namespace velmora::qelidsd
