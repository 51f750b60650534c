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
  return std::min(deadline_, arrivedInRound_ ? std::min(end, lastArrival_ + kQuiet) : end);
}

void QueryRounds::arrived(Clock::time_point at) {
  lastArrival_ = at;
  arrivedInRound_ = true;
}

bool QueryRounds::repeatNow(Clock::time_point now, size_t answered, uint64_t lost) {
  if (!repeating_ || now < roundEnd()) return false;
  const bool again = answered > answeredAtQuery_ || lost > lostAtQuery_ || (answered == 0 && !repeated_);
  if (!again) {
    repeating_ = false;
    return false;
  }
  repeated_ = true;
  roundStart_ = now;
  arrivedInRound_ = false;
  answeredAtQuery_ = answered;
  lostAtQuery_ = lost;
  return true;
}

}  // namespace velmora::qelidsd
