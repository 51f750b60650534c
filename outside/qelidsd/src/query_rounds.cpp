/*
 * Keeps the timetable of a search's queries and the count of lost answers that could matter. The
 * search reports arrivals, waits until roundEnd() and then asks repeatNow(), which either opens a
 * new round with fresh baselines or ends the repeats.
 */
#include "query_rounds.h"

#include <algorithm>

namespace velmora::qelidsd {
namespace {

// How long a round waits after its last answer: the answers of one query come within it.
constexpr std::chrono::milliseconds kQuiet{250};

}  // namespace

QueryRounds::QueryRounds(Clock::time_point start, Clock::time_point deadline, std::chrono::milliseconds round)
    : deadline_(deadline), round_(round), roundStart_(start) {}

QueryRounds::Clock::time_point QueryRounds::roundEnd() const {
  if (!repeating_) return deadline_;
  const Clock::time_point end = roundStart_ + round_;
  // With a round of 1000 ms, a last answer at 300 ms ends it at 550 ms, and one at 900 ms at 1000
  // ms.
  return std::min(deadline_, arrivedInRound_ ? std::min(end, lastArrival_ + kQuiet) : end);
}

void QueryRounds::arrived(Clock::time_point at) {
  lastArrival_ = at;
  arrivedInRound_ = true;
}

bool QueryRounds::repeatNow(Clock::time_point now, size_t found, uint64_t lost) {
  if (!repeating_ || now < roundEnd()) return false;
  const bool broughtNew = found > foundAtQuery_;
  const bool lostQuery = found == 0 && queries_ == 1;
  if ((!broughtNew && !lostQuery) || queries_ >= kMostQueries) {
    repeating_ = false;
    return false;
  }
  ++queries_;
  roundStart_ = now;
  arrivedInRound_ = false;
  foundAtQuery_ = found;
  lostAtQuery_ = lost;
  return true;
}

uint64_t QueryRounds::lostHidingPrinters(size_t found, size_t heard, uint64_t lost) const {
  const uint64_t lostInRound = lostSinceLastQuery(lost);
  // With 10 found, 7 heard and 5 lost, 3 losses are accounted for and 2 may hide printers.
  const uint64_t foundUnheard = found > heard ? found - heard : 0;
  return lostInRound > foundUnheard ? lostInRound - foundUnheard : 0;
}

}  // namespace velmora::qelidsd
