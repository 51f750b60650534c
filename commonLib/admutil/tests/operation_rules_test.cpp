// Merge rules of recorded operations and how an operation reaches a store.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "alm_difference.h"
#include "operation_acceptable.h"
#include "survey_bundle.h"

namespace velmora::admutil::test {

namespace {

// Covers the life of a recorded operation: it is merged with an earlier one for the same tag, kept
// in a CAlmDifference, and finally applied to a store. Update holds the merge arithmetic,
// RecordOperation adds the rules on which operation may follow which, and Apply turns what was
// recorded into calls on IOperationAcceptable. FakeStore stands at the end of that path, so the
// tests can read the outcome from its maps. The survey text, built from names, counts and strings,
// is checked separately at the end.
AlmOperation op(int32_t type, uint64_t count = 0, uint32_t option = 0, uint64_t mcount = kAlmDefaultCeiling) {
  AlmOperation o;
  o.type = type;
  o.count = count;
  o.option = option;
  o.mcount = mcount;
  return o;
}

// The incoming operation decides the merge, and its option 1 turns a set into "only if larger": 5
// against 9 keeps 9, while 12 replaces it. An unknown option still returns 0 here and leaves the
// count alone; it is reported as a failure only by Apply.
TEST(AlmUpdate, MergesByTheNewOperation) {
  struct Case {
    const char* what;
    AlmOperation recorded, incoming;
    int32_t type;
    uint64_t count;
  } cases[] = {
      {"count-ups add", op(kAlmCountUp, 2), op(kAlmCountUp, 3), kAlmCountUp, 5},
      {"count-ups saturate", op(kAlmCountUp, UINT64_MAX - 1), op(kAlmCountUp, 5), kAlmCountUp, UINT64_MAX},
      {"count-up after a clear counts", op(kAlmClearText), op(kAlmCountUp, 1), kAlmCountUp, 1},
      {"set replaces", op(kAlmSetCount, 9), op(kAlmSetCount, 4), kAlmSetCount, 4},
      {"set-if-larger keeps", op(kAlmSetCount, 9), op(kAlmSetCount, 5, 1), kAlmSetCount, 9},
      {"set-if-larger sets", op(kAlmSetCount, 9), op(kAlmSetCount, 12, 1), kAlmSetCount, 12},
      {"unknown option leaves it", op(kAlmSetCount, 9), op(kAlmSetCount, 12, 2), kAlmSetCount, 9},
      {"clear resets", op(kAlmSetCount, 9), op(kAlmClearText), kAlmClearText, 0},
  };
  for (const Case& c : cases) {
    // Update changes its first argument in place, so it works on a copy of the table entry.
    AlmOperation recorded = c.recorded;
    EXPECT_EQ(0, CAlmDifference::Update(&recorded, c.incoming)) << c.what;
    EXPECT_EQ(c.type, recorded.type) << c.what;
    EXPECT_EQ(c.count, recorded.count) << c.what;
  }
  AlmOperation recorded = op(kAlmCountUp, 1);
  EXPECT_EQ(-1, CAlmDifference::Update(&recorded, op(7)));
  EXPECT_EQ(-1, CAlmDifference::Update(nullptr, op(kAlmCountUp, 1)));
}

TEST(AlmDifference, RefusesIndeterminateAndOutOfOrderOperations) {
  CAlmDifference d;
  EXPECT_EQ(-1, d.RecordOperation("x", op(kAlmNone)));
  EXPECT_EQ(0, d.RecordOperation("x", op(kAlmCountUp, 1)));
  // A set after a count-up for the same tag is refused with -2, distinct from the -1 for an
  // operation without a type. The refusal must leave the earlier entry intact, which the next
  // count-up proves by reaching 1 + 1 = 2.
  EXPECT_EQ(-2, d.RecordOperation("x", op(kAlmSetCount, 5)));
  EXPECT_EQ(kAlmCountUp, d.operations().at("x").type);
  EXPECT_EQ(0, d.RecordOperation("x", op(kAlmCountUp, 1)));
  EXPECT_EQ(2u, d.operations().at("x").count);
}

// A store that keeps counts and texts and caps counts as the real ones do.
struct FakeStore : IOperationAcceptable {
  std::map<std::string, uint64_t> counts;
  std::map<std::string, std::string> texts;
  // The lookup goes through count() first because operator[] would insert a zero entry for an
  // unknown tag, and the test later checks that "odd" was not added.
  uint64_t read_count(const char* tag) override { return counts.count(tag) ? counts[tag] : 0; }
  bool SetCount(const char* tag, unsigned count, unsigned mcount) override {
    counts[tag] = count < mcount ? count : mcount;
    return true;
  }
  bool SetString(const char* tag, char* text) override {
    texts[tag] = text;
    return true;
  }
  bool RemoveItem(const char* tag) override {
    texts.erase(tag);
    return true;
  }
};

TEST(AlmApply, AppliesEveryTagAndCountsFailures) {
  FakeStore store;
  // 0xFFFFFFF0 + 0x100 is 0x1000000F0, which doesn't fit the store's 32-bit count. Cut to 32 bits
  // it would become 0xF0, so the sum has to be limited before SetCount is called.
  store.counts["big"] = 0xFFFFFFF0u;
  store.counts["nine"] = 9;
  store.texts["gone"] = "old";
  CAlmDifference d;
  ASSERT_EQ(0, d.RecordOperation("big", op(kAlmCountUp, 0x100, 0, 0xFFFFFFFF)));
  ASSERT_EQ(0, d.RecordOperation("nine", op(kAlmSetCount, 5, 1)));
  ASSERT_EQ(0, d.RecordOperation("odd", op(kAlmSetCount, 5, 2)));
  ASSERT_EQ(0, d.RecordOperation("gone", op(kAlmClearText)));
  // op() fills only the numeric fields, so the text is set separately.
  AlmOperation text = op(kAlmSetText);
  text.value = "hello";
  ASSERT_EQ(0, d.RecordOperation("t", text));
  // One failure among five tags returns 1 and doesn't keep the other four from being applied. When
  // nothing succeeds, as with onlyBad below, the result is -1 and not the number of failures.
  EXPECT_EQ(1, d.Apply(&store)) << "only the unknown option fails";
  EXPECT_EQ(0xFFFFFFFFu, store.counts["big"]) << "count-up saturates at 32 bits";
  EXPECT_EQ(9u, store.counts["nine"]);
  EXPECT_EQ(0u, store.counts.count("odd"));
  EXPECT_EQ(0u, store.texts.count("gone"));
  EXPECT_EQ("hello", store.texts["t"]);

  CAlmDifference onlyBad;
  ASSERT_EQ(0, onlyBad.RecordOperation("odd", op(kAlmSetCount, 5, 2)));
  EXPECT_EQ(-1, onlyBad.Apply(&store));
  EXPECT_EQ(-1, onlyBad.Apply(nullptr));
}

// Counts are written as four uppercase hex digits, so 12 becomes 000C and 65535 becomes FFFF.
// Markup characters are escaped in the attribute as well as in element text, and a newline becomes
// a character reference.
TEST(SurveyText, EscapesValuesAndFormatsCounts) {
  EXPECT_EQ(
      "<Application NAME=\"A&amp;B\"><FirstTime>2024-05-01</FirstTime><Version>1.0</Version>"
      "<Launch>000C</Launch><Max>FFFF</Max><Mode>ex&lt;pert&#10;</Mode></Application>",
      buildSurveyText("A&B", "2024-05-01", "1.0", {{"Launch", 12}, {"Max", 65535}}, {{"Mode", "ex<pert\n"}}));
}

}  // namespace

}  // namespace velmora::admutil::test
