#pragma once
// When a search repeats its query. Every printer answers every query, so a repeat costs the
// whole fleet's answers again: the query is sent again once a round has ended (quiet for a
// moment after its last answer, or after its whole length) only while printers not found yet may
// be missing: after a round that brought new printers, and once when nothing answered at all (a
// lost query). A round that brings nothing new ends the repeats, and so does the last query a
// search may send.
//
// Answers lost in a round may belong to printers found already: a found printer whose answer to
// the round was not read accounts for one lost answer. Only the lost answers beyond those may
// hide a printer.

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace velmora::qelidsd {

class QueryRounds {
 public:
  using Clock = std::chrono::steady_clock;
  // No search sends more queries than this, whatever it loses.
  static constexpr unsigned kMostQueries = 4;

  // The first query is sent at start; no round outlasts `round`.
  QueryRounds(Clock::time_point start, Clock::time_point deadline, std::chrono::milliseconds round);

  // When the current round ends (the deadline once no repeat is due).
  Clock::time_point roundEnd() const;
  // A datagram arrived.
  void arrived(Clock::time_point at);
  // At the round's end: true when the query is to be sent again now (a new round begins).
  // `found`: printers found so far; `lost`: answers lost so far, in all.
  bool repeatNow(Clock::time_point now, size_t found, uint64_t lost);
  // Answers lost since the last query that may hide printers: of `lost` in all, those beyond the
  // printers found (`found`) whose answer to the last query was not read (`heard` were).
  uint64_t lostHidingPrinters(size_t found, size_t heard, uint64_t lost) const;
  // Answers lost since the last query, of `lost` in all.
  uint64_t lostSinceLastQuery(uint64_t lost) const { return lost - lostAtQuery_; }
  unsigned queries() const { return queries_; }

 private:
  Clock::time_point deadline_;
  std::chrono::milliseconds round_;
  Clock::time_point roundStart_;
  Clock::time_point lastArrival_{};
  bool arrivedInRound_ = false;
  bool repeating_ = true;
  unsigned queries_ = 1;
  size_t foundAtQuery_ = 0;
  uint64_t lostAtQuery_ = 0;
};

}  // namespace velmora::qelidsd
