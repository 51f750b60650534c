#pragma once
// When a search repeats its query. Answers are counted once per sender, so a repeat costs only
// traffic: the query is sent again once a round has ended (quiet for a moment after its last
// answer, or after its whole length) while the round brought new printers or lost answers (a
// full receive buffer), and once when nothing answered at all (a lost query).

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace velmora::qelidsd {

class QueryRounds {
 public:
  using Clock = std::chrono::steady_clock;

  // The first query is sent at start; no round outlasts `round`.
  QueryRounds(Clock::time_point start, Clock::time_point deadline, std::chrono::milliseconds round);

  // When the current round ends (the deadline once no repeat is due).
  Clock::time_point roundEnd() const;
  // A datagram arrived.
  void arrived(Clock::time_point at);
  // At the round's end: true when the query is to be sent again now (a new round begins).
  bool repeatNow(Clock::time_point now, size_t answered, uint64_t lost);
  // Answers lost since the last query was sent, of `lost` in all.
  uint64_t lostSinceLastQuery(uint64_t lost) const { return lost - lostAtQuery_; }

 private:
  Clock::time_point deadline_;
  std::chrono::milliseconds round_;
  Clock::time_point roundStart_;
  Clock::time_point lastArrival_{};
  bool arrivedInRound_ = false;
  bool repeating_ = true;
  bool repeated_ = false;
  size_t answeredAtQuery_ = 0;
  uint64_t lostAtQuery_ = 0;
};

}  // namespace velmora::qelidsd
