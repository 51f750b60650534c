// When a search repeats its query, on a clock the test moves: only after a round that brought new
// printers (or once when nothing answered), never beyond the most queries, and which lost answers
// may hide printers.
#include "query_rounds.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora::qelidsd::test {
namespace {

using Clock = QueryRounds::Clock;
using std::chrono::milliseconds;

struct Round {
  size_t found;   // printers found when the round ends
  uint64_t lost;  // answers lost so far, in all
};

// The number of queries a search sends when its rounds end so.
unsigned queriesFor(const std::vector<Round>& rounds) {
  const Clock::time_point start{};
  QueryRounds q(start, start + milliseconds(10000), milliseconds(1000));
  Clock::time_point now = start;
  for (const Round& r : rounds) {
    now = q.roundEnd();
    if (!q.repeatNow(now, r.found, r.lost)) break;
  }
  return q.queries();
}

TEST(QueryRounds, AQueryIsRepeatedOnlyWhilePrintersNotFoundMayBeMissing) {
  const struct {
    const char* what;
    std::vector<Round> rounds;
    unsigned queries;
  } cases[] = {
      {"every printer answered the first query", {{1000, 0}, {1000, 0}}, 2},
      {"the repeat's answers of found printers were lost", {{1000, 0}, {1000, 600}, {1000, 900}}, 2},
      {"the first round lost answers, the repeat found the rest", {{700, 300}, {1000, 500}, {1000, 800}}, 3},
      {"nothing answered: one repeat for a lost query", {{0, 0}, {0, 0}, {0, 0}}, 2},
      {"the repeat of a lost query found printers", {{0, 5}, {3, 5}, {3, 5}}, 3},
      {"every round brings new printers",
       {{100, 900}, {200, 1700}, {300, 2500}, {400, 3300}, {500, 4100}},
       QueryRounds::kMostQueries},
  };
  for (const auto& c : cases) EXPECT_EQ(queriesFor(c.rounds), c.queries) << c.what;
}

TEST(QueryRounds, OnlyAnswersBeyondTheFoundPrintersNotHeardMayHidePrinters) {
  const Clock::time_point start{};
  QueryRounds q(start, start + milliseconds(10000), milliseconds(1000));
  ASSERT_TRUE(q.repeatNow(q.roundEnd(), 700, 300));  // the last query is sent with 300 lost before it
  const struct {
    size_t found, heard;
    uint64_t lost;
    uint64_t hiding;
  } cases[] = {
      {1000, 1000, 300, 0},  // nothing lost since
      {1000, 600, 700, 0},   // the 400 lost are the found printers not heard
      {1000, 600, 710, 10}, {1000, 1000, 305, 5}, {0, 0, 302, 2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(q.lostHidingPrinters(c.found, c.heard, c.lost), c.hiding)
        << c.found << " found, " << c.heard << " heard, " << c.lost << " lost";
}

TEST(QueryRounds, ARoundEndsQuietAfterItsLastAnswerOrAfterItsLength) {
  const Clock::time_point start{};
  QueryRounds q(start, start + milliseconds(10000), milliseconds(1000));
  EXPECT_EQ(q.roundEnd(), start + milliseconds(1000));
  q.arrived(start + milliseconds(100));
  EXPECT_EQ(q.roundEnd(), start + milliseconds(350));
  EXPECT_FALSE(q.repeatNow(start + milliseconds(349), 5, 0));
  ASSERT_TRUE(q.repeatNow(start + milliseconds(350), 5, 0));
  EXPECT_EQ(q.roundEnd(), start + milliseconds(1350));
  EXPECT_FALSE(q.repeatNow(start + milliseconds(1350), 5, 0));
  EXPECT_EQ(q.roundEnd(), start + milliseconds(10000));  // no repeat is due: the search waits out its time
}

}  // namespace
}  // namespace velmora::qelidsd::test
