// Flag-selected answer values: from a filter, and through a whole query against the fake
// transport.

#include <gtest/gtest.h>

#include <cstdlib>

#include "picott/fake_transport.h"
#include "qoltapi/qoltapi.h"

namespace velmora::qoltapi::test {

using velmora::picott::test::AnswerSet;
using velmora::picott::test::FakeTransport;
using velmora::picott::test::json;

namespace {

// Checks flag-selected values at two levels: retrieveQoltValues on a filter linked to prepared
// answers, and getSimpleQoltDataStrings through a whole query answered by a scripted
// FakeTransport. The fake also records the commands it receives, so a test can show what was sent
// or that nothing was. Returned lists are C allocations, which freeList releases text by text
// before the array.
void freeList(tagPipsIString* list, unsigned count) {
  for (unsigned i = 0; i < count; ++i) free(list[i].pText);
  free(list);
}

}  // namespace

TEST(QoltQueries, RetrieveValuesInAscendingFlagOrder) {
  AnswerSet answers(json::array({velmora::picott::test::okAnswer({{"qolt:a", "A"}, {"qolt:c", "C"}})}));
  CResponseFilter filter;
  filter.linkResponse(answers.get(), answers.size(), nullptr);
  // Flag 4 is listed before flag 1 and flag 2 has no answer. The result is therefore C for 1, then
  // A for 4, with 1 | 4 = 5 as the flags found.
  const std::map<uint64_t, std::string> tags{{4, "qolt:a"}, {1, "qolt:c"}, {2, "qolt:absent"}};
  uint64_t flags = 99;
  tagPipsIString* list = nullptr;
  unsigned count = 0;
  ASSERT_EQ(retrieveQoltValues(filter, tags, &flags, &list, &count), 0u);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(flags, 5u);
  EXPECT_EQ(list[0].flag, 1u);
  EXPECT_STREQ(list[0].pText, "C");
  EXPECT_EQ(list[1].flag, 4u);
  EXPECT_STREQ(list[1].pText, "A");
  freeList(list, count);

  // Nothing found: an empty result, not an error.
  ASSERT_EQ(retrieveQoltValues(filter, {{8, "qolt:absent"}}, &flags, &list, &count), 0u);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(flags, 0u);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(retrieveQoltValues(filter, tags, nullptr, &list, &count), 6u);
  filter.unlinkResponse();
}

TEST(QoltQueries, SimpleQueryReturnsTheSelectedValues) {
  FakeTransport fake;
  fake.script({{"default",
                {{"answers", json::array({velmora::picott::test::okAnswer(
                                 {{"qolt:ink", "cyan"}, {"qolt:paper", "roll"}, {"qolt:x", "no"}})})}}}});
  tagPipsConfig config = velmora::picott::test::makeConfig(PIPS_PORT_IPV4);
  tagPipsIString table[] = {{const_cast<char*>("qolt:ink"), 1},
                            {const_cast<char*>("qolt:paper"), 2},
                            {const_cast<char*>("qolt:x"), 4},
                            {const_cast<char*>("qolt:missing"), 8}};
  // Asks for ink, paper and missing. The answer also holds qolt:x, which is left out because flag
  // 4 is not set, and it lacks qolt:missing, so 11 goes in and 3 comes back.
  uint64_t flags = 1 | 2 | 8;
  tagPipsIString* list = nullptr;
  unsigned count = 0;
  ASSERT_EQ(getSimpleQoltDataStrings(&config, "print", QOLTOP_GET_STATUS, table, 4, &flags, &list, &count,
                                     nullptr, false),
            0u);
  EXPECT_EQ(flags, 3u);
  ASSERT_EQ(count, 2u);
  EXPECT_STREQ(list[0].pText, "cyan");
  EXPECT_STREQ(list[1].pText, "roll");
  freeList(list, count);
  const json commands = fake.commands();
  // The whole query takes one command, carrying the service passed in and the operation name that
  // belongs to the type.
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0]["service"], "print");
  EXPECT_EQ(commands[0]["operation"], "GetStatus");

  // A failed sequence passes its result on: a dropped connection (transport code 5) gives 5.
  fake.script({{"default", {{"code", 5}}}});
  // Set again because the previous call replaced the selection with the flags it found.
  flags = 1;
  EXPECT_EQ(getSimpleQoltDataStrings(&config, "print", QOLTOP_GET_STATUS, table, 4, &flags, &list, &count,
                                     nullptr, false),
            5u);
  // The pointer still held the list freed above; the failing call has reset it, so no stale
  // address is left behind.
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(count, 0u);
}

TEST(QoltQueries, NothingSelectedNeverContactsThePrinter) {
  FakeTransport fake;
  tagPipsConfig config = velmora::picott::test::makeConfig(PIPS_PORT_IPV4);
  tagPipsIString table[] = {{const_cast<char*>("qolt:ink"), 1}};
  tagPipsIString* list = nullptr;
  // Starts at a value other than 0, so the check at the end shows that refused calls clear it too.
  unsigned count = 7;
  uint64_t flags = 0;
  EXPECT_EQ(getSimpleQoltDataStrings(&config, "print", QOLTOP_GET_STATUS, table, 1, &flags, &list, &count,
                                     nullptr, false),
            6u);
  flags = 2;  // selects no entry
  EXPECT_EQ(getSimpleQoltDataStrings(&config, "print", QOLTOP_GET_STATUS, table, 1, &flags, &list, &count,
                                     nullptr, false),
            6u);
  EXPECT_EQ(flags, 0u);
  flags = 1;
  // Flag 1 would match the entry, but a table count of 0 is refused before the entries are looked
  // at.
  EXPECT_EQ(getSimpleQoltDataStrings(&config, "print", QOLTOP_GET_STATUS, table, 0, &flags, &list, &count,
                                     nullptr, false),
            6u);
  EXPECT_EQ(flags, 0u);
  EXPECT_EQ(count, 0u);
  // Covers all three refused calls: none of them got as far as sending a command.
  EXPECT_TRUE(fake.commands().empty());
}

}  // namespace velmora::qoltapi::test
