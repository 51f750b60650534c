// Maintenance capabilities and the test-print sync type against the scriptable fake transport.

#include <string>

#include "maintenance_test_support.h"

namespace velmora::pipsmaintenance::test {

namespace {

// A null value builds the entry without any attributes, since json(nullptr) takes the place of the
// "value" object.
json typeEntry(const char* value, json children = json::array()) {
  return node("qolt:type", "", value ? json{{"value", value}} : json(nullptr), children);
}

json endJobResponse(json types) { return node("vzq:EndJobResponse", "", nullptr, types); }
json transportType(const char* transport, const char* type) {
  return node("qolt:type", type, json{{"transport", transport}});
}

class CapabilityTest : public ExportTest {
 protected:
  // Runs after a failed ASSERT as well, so a record obtained by a test does not leak. A test that
  // releases the record itself must set info back to null, or it would be released twice.
  void TearDown() override { plugin.pmReleaseCapabilityInfo(info); }
  tagPMCapabilityInfo* info = nullptr;
  // Both input and output: it carries the requested capabilities into the call and the ones
  // actually read back out.
  unsigned flags = PM_GET_CAPABILITY_TESTPRINT;
};

// Four children cover the reading rules: repeated and numeric details, an unparsable number, an
// unknown kind, and an element that is not a type at all.
TEST_F(CapabilityTest, TestPrintEntriesCarryTheirKindAndDetails) {
  json testPrint = node(
      "qolt:TestPrint", "", nullptr,
      json::array({typeEntry("nozzle_check",
                             json::array({node("qolt:papertype", "plain"), node("qolt:papertype", "matte"),
                                          node("qolt:papernum", "2"), node("qolt:id", "7")})),
                   typeEntry("calibration",
                             json::array({node("qolt:custom_papertype", "C1"), node("qolt:inputbin", "roll1"),
                                          node("qolt:papersize", "A4"), node("qolt:papernum", "abc")})),
                   typeEntry("teleport"), node("qolt:note", "not a type")}));
  fake.script({{"steps", json::array({answerStep(ok(json::array({testPrint})))})}});
  ASSERT_EQ(plugin.pmGetCapabilityInfo(&config, &info, &flags), 0u);
  EXPECT_EQ(flags, PM_GET_CAPABILITY_TESTPRINT);
  ASSERT_NE(info, nullptr);
  // Every child of "qolt:TestPrint" takes a slot, even the unknown kind and the "qolt:note", so
  // the indexes below follow the order of the answer.
  ASSERT_EQ(info->testprintNum, 4u);
  EXPECT_EQ(info->pCleaning, nullptr);
  EXPECT_EQ(info->pRollerCleaning, nullptr);

  const tag_TESTPRINT_CAP_t* caps = info->pTestprint;
  EXPECT_EQ(uint32_t(caps[0].typeNo), 1u);
  EXPECT_STREQ(caps[0].pPapertype, "matte");  // a later child replaces an earlier one
  EXPECT_EQ(uint32_t(caps[0].papernum), 2u);
  EXPECT_EQ(uint32_t(caps[0].id), 7u);
  // The cast yields the plain pointer for the comparison; a detail missing from the answer must
  // stay null, not become an empty string.
  EXPECT_EQ(static_cast<char*>(caps[0].pInputbin), nullptr);

  EXPECT_EQ(uint32_t(caps[1].typeNo), 12u);
  EXPECT_EQ(static_cast<char*>(caps[1].pPapertype), nullptr);
  EXPECT_STREQ(caps[1].pCustomPapertype, "C1");
  EXPECT_STREQ(caps[1].pInputbin, "roll1");
  EXPECT_STREQ(caps[1].pPapersize, "A4");
  EXPECT_EQ(uint32_t(caps[1].papernum), 0u);  // "abc" does not parse

  EXPECT_EQ(uint32_t(caps[2].typeNo), 0u);  // not in the table
  EXPECT_EQ(uint32_t(caps[3].typeNo), 0u);  // not a "qolt:type": a zeroed entry
  EXPECT_EQ(static_cast<char*>(caps[3].pPapertype), nullptr);

  const json commands = fake.commands();
  // A single capability query must cost exactly one exchange.
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0]["service"], "maintenance");
  EXPECT_EQ(commands[0]["operation"], "GetCapability");
}

// Separates an empty list from a missing one: the first yields a record with count 0 and keeps the
// flag, the second yields no record and clears the flags, though both calls return 0.
TEST_F(CapabilityTest, RecordOnlyWhenTheTestPrintListWasRead) {
  struct Case {
    const char* name;
    json step;
    unsigned requested, result, flags;
    bool record;
    uint64_t count;
  } cases[] = {
      {"empty list", answerStep(ok(json::array({node("qolt:TestPrint", "")}))), PM_GET_CAPABILITY_TESTPRINT,
       0, PM_GET_CAPABILITY_TESTPRINT, true, 0},
      {"no list", answerStep(ok()), PM_GET_CAPABILITY_TESTPRINT, 0, 0, false, 0},
      {"list not asked", answerStep(ok(json::array({node("qolt:TestPrint", "")}))), 0x1, 0, 0, false, 0},
      {"exchange failed", codeStep(PICOTT_E_NOT_CONNECTED), PM_GET_CAPABILITY_TESTPRINT, 3, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own transport, so the command count at the end of the loop covers that
    // case alone.
    velmora::picott::test::FakeTransport fresh;
    fresh.script({{"steps", json::array({c.step})}});
    // Set again for each case because the previous call has overwritten it with its output.
    flags = c.requested;
    EXPECT_EQ(plugin.pmGetCapabilityInfo(&config, &info, &flags), c.result);
    EXPECT_EQ(flags, c.flags);
    EXPECT_EQ(info != nullptr, c.record);
    if (info) {
      EXPECT_EQ(info->testprintNum, c.count);
    }
    // Called in the cases without a record too, so releasing null is exercised here. Clearing info
    // afterwards keeps TearDown and the next case from seeing a stale pointer.
    plugin.pmReleaseCapabilityInfo(info);
    info = nullptr;
    // One exchange is expected even when the list was not asked for: the requested flags decide
    // what is returned, not whether the printer is queried.
    EXPECT_EQ(fresh.commands().size(), 1u);
  }
  EXPECT_EQ(plugin.pmGetCapabilityInfo(&config, nullptr, &flags), 6u);
  EXPECT_EQ(plugin.pmGetCapabilityInfo(&config, &info, nullptr), 6u);
}

TEST_F(CapabilityTest, SyncTypeFollowsTheEntryOfTheConnectionsTransport) {
  // The two transports carry different words, so the result shows which entry was read: network0
  // gives 1 and usb gives 0. The mixed case of the first also checks that the comparison ignores
  // case.
  const json both = endJobResponse(
      json::array({transportType("network0", "AFTER_Completion"), transportType("usb", "immediate")}));
  struct Case {
    const char* name;
    uint32_t portType;
    json answer;
    unsigned syncType;
  } cases[] = {
      {"network, after completion in any case", PIPS_PORT_IPV4, ok(json::array({both})), 1},
      {"IPv6 reads network0 too", PIPS_PORT_IPV6, ok(json::array({both})), 1},
      {"no end-job entry", PIPS_PORT_IPV4, ok(), 0},
      {"USB reads its own entry", uint32_t(PIPS_PORT_USB) | PIPS_PORTOPT_PRECHECK_SKIP,
       ok(json::array({both})), 0},
      {"USB after completion", uint32_t(PIPS_PORT_USB) | PIPS_PORTOPT_PRECHECK_SKIP,
       ok(json::array({endJobResponse(json::array({transportType("usb", "after_completion")}))})), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    velmora::picott::test::FakeTransport fresh;
    fresh.script({{"steps", json::array({answerStep(c.answer)})}});
    tagPipsConfig cfg = velmora::picott::test::makeConfig(c.portType);
    // A value that no case expects, so an expected 0 proves that the call wrote the output.
    unsigned syncType = 777;
    EXPECT_EQ(plugin.pmGetTestPrintSyncType(&cfg, &syncType), 0u);
    EXPECT_EQ(syncType, c.syncType);
    // The USB cases set PIPS_PORTOPT_PRECHECK_SKIP to get this single operation; without it a
    // GetStatus goes first, as the next test shows.
    EXPECT_EQ(operations(fresh.commands()), json::array({"GetCapability"}));
  }
}

// Covers three outcomes in turn: a shared USB port answered without contacting the printer, an
// exclusive one that needs two exchanges, and failures.
TEST_F(CapabilityTest, SharedUsbConnectionGetsSyncTypeZeroWithoutAnExchange) {
  tagPipsConfig usb =
      velmora::picott::test::makeConfig(uint32_t(PIPS_PORT_USB) | PIPS_PORTOPT_NOT_EXCLUSIVE, "usb:001");
  unsigned syncType = 777;
  EXPECT_EQ(plugin.pmGetTestPrintSyncType(&usb, &syncType), 0u);
  EXPECT_EQ(syncType, 0u);
  // Not even the transport's initialization may happen, which is a stronger check than the absence
  // of commands.
  EXPECT_TRUE(fake.record()["initialize"].empty());
  EXPECT_TRUE(fake.commands().empty());

  // Exclusive USB: the pre-check status request goes first, then the capability decides.
  usb.portType = PIPS_PORT_USB;
  // The steps are scripted in the order of the expected requests: an idle status for the
  // pre-check, then the capability answer with the usb entry.
  fake.script({{"steps", json::array({answerStep(ok(json::array({node("qolt:status", "idle")}))),
                                      answerStep(ok(json::array({endJobResponse(
                                          json::array({transportType("usb", "after_completion")}))})))})}});
  EXPECT_EQ(plugin.pmGetTestPrintSyncType(&usb, &syncType), 0u);
  EXPECT_EQ(syncType, 1u);
  EXPECT_EQ(operations(fake.commands()), json::array({"GetStatus", "GetCapability"}));

  // A failed exchange leaves the sync type untouched.
  syncType = 777;
  fake.script({{"steps", json::array({codeStep(PICOTT_E_NOT_CONNECTED)})}});
  // The fixture's default config is used here; the lost connection surfaces as result 3, as in the
  // failed exchange of the capability record test.
  EXPECT_EQ(plugin.pmGetTestPrintSyncType(&config, &syncType), 3u);
  EXPECT_EQ(syncType, 777u);
  EXPECT_EQ(plugin.pmGetTestPrintSyncType(nullptr, &syncType), 6u);
  EXPECT_EQ(plugin.pmGetTestPrintSyncType(&config, nullptr), 6u);
}

}  // namespace

}  // namespace velmora::pipsmaintenance::test
