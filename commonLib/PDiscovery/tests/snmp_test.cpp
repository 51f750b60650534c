// The SNMP search over a scripted interface table: the community name, which search is made,
// how the outside plug-in's records are read and which printers are reported.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "search_helpers.h"
#include "snmp_discovery.h"

namespace velmora::pdiscovery::test {
namespace {

// One scripted outside plug-in at a time (the table's entries are plain functions).
struct Script {
  // Returned as it stands by the table's SetCommunityName; 0 lets the search go on.
  int communityAnswer = 0;
  int searchAnswer = 0;  // what Search answers when no printer is scripted
  // Read through OptSetting, not through an entry of its own.
  int lostAnswers = 0;   // what the lost-answer query answers
  std::vector<std::string> communities;
  std::vector<std::string> searches;  // "v4:<address>" or "v6:<address>", "(null)" for none
  std::vector<tagSearchPrinterInfo> printers;
  // The value of each OptSetting call except the lost-answer query, whatever its flag, so a single
  // entry of 500 also shows that nothing else was set.
  std::vector<unsigned> timeouts;
};
// The table's lambdas capture nothing, since they must convert to plain function pointers, so they
// reach the running test's script through this. SetUp sets it and TearDown clears it; a table
// entry called outside that span would dereference null.
Script* g_script = nullptr;
// Only its address matters: it is the non-null instance that CreateInstance hands out, so
// DeleteInstance has nothing to free.
int g_instance = 0;

// Building a std::string from null is undefined, and a search without an address passes null;
// "(null)" also keeps that apart from an empty address.
std::string text(const char* address) { return address ? address : "(null)"; }

// Both search entries end here. The callback runs once per scripted printer before this returns,
// and the answer is then their number. An error in searchAnswer therefore shows only while the
// printer list is empty.
int report(const char* address, QelidsdReportCallback cb, void* context, const char* family) {
  g_script->searches.push_back(std::string(family) + ":" + text(address));
  for (const tagSearchPrinterInfo& p : g_script->printers) cb(context, &p);
  return g_script->printers.empty() ? g_script->searchAnswer : static_cast<int>(g_script->printers.size());
}

// Entries not assigned here stay null from the value initialisation. The table holds no script
// itself, so a test may change the script between runs without rebuilding it.
tagQelidsdInterface scriptedTable() {
  tagQelidsdInterface t{};
  t.CreateInstance = [] { return static_cast<void*>(&g_instance); };
  t.DeleteInstance = [](void*) {};
  t.OptSetting = [](void*, QELNSCH_SETTING_FLAGS flag, unsigned value) {
    // Answered before the push below, so the query leaves no entry in timeouts.
    if (flag == QELNSCH_QUERY_LOST_ANSWERS) return g_script->lostAnswers;
    g_script->timeouts.push_back(value);
    return 0;
  };
  t.SetCommunityName = [](void*, const char* community) {
    g_script->communities.push_back(community);
    return g_script->communityAnswer;
  };
  t.Search = [](void*, const char* a, QelidsdReportCallback cb, void* c) { return report(a, cb, c, "v4"); };
  t.SearchByIpv6 = [](void*, const char* a, QelidsdReportCallback cb, void* c) {
    return report(a, cb, c, "v6");
  };
  t.CancelSearch = [](void*) {};
  return t;
}

// The texts are copied unbounded, so each must fit its field with its terminator. The fixed
// interface index 3 is what the tests expect back as nicIndex.
tagSearchPrinterInfo printer(const char* address, const char* deviceId, const char* model = "VZ-P9500",
                             const char* serial = "S1") {
  tagSearchPrinterInfo p{};
  p.interfaceIndex = 3;
  std::strcpy(p.ipAddressStr, address);
  std::strcpy(p.serialNumberStr, serial);
  std::strcpy(p.modelName, model);
  std::strcpy(p.deviceId, deviceId);
  return p;
}

class SnmpSearch : public testing::Test {
 protected:
  void SetUp() override {
    g_script = &script;
    // The search parameter takes the address of this pointer, so the pointer has to be a member
    // that outlives the call, not a temporary.
    interface = &table;
  }
  void TearDown() override { g_script = nullptr; }

  // Runs one search on the calling thread, so the collector and the script can be read without
  // waiting once it returns. Script and collector keep their contents from run to run; a test that
  // runs several times clears them or counts the total.
  unsigned run(uint32_t requestWord, const char* address = "", const char* option = nullptr, int ipv6 = 0,
               int cancelFlag = 0) {
    // Only the low 16 bits go into the request; the whole word, options included, travels in
    // p.requestWord.
    request = searchRequest(requestWord & 0xFFFF, address, 500, 0, option);
    // Set before the search starts, so a cancelFlag of 1 means a cancel that is already pending.
    flag = cancelFlag;
    SearchThreadParam p;
    p.request = &request;
    p.cancelFlag = &flag;
    p.notify = &Collector::notify;
    p.user = &collector;
    p.notifyMutex = &notifyMutex;
    p.timeoutMs = 500;
    p.searchProcs = &interface;
    p.requestWord = requestWord;
    p.ipv6 = ipv6;
    CSnmpDiscovery search;
    search.DoSearchAndNotify(&p);
    // Checked for each run, so failed and cancelled searches must mark themselves done too.
    EXPECT_EQ(p.done, 1u);
    return p.result;
  }

  Script script;
  tagQelidsdInterface table = scriptedTable();
  tagQelidsdInterface* interface = nullptr;
  tagPDSearchInfo request{};
  std::atomic<int> flag{0};
  std::mutex notifyMutex;
  Collector collector;
};

// CMD is matched as a list and without regard to case: "QOLT,XYZ" and "qolt" pass, while "PCL" and
// a text without any key are dropped.
TEST_F(SnmpSearch, OnlyQoltPrintersAreReported) {
  script.printers = {printer("127.0.0.2", "MFG:V;CMD:QOLT,XYZ;MDL:M1;"),
                     printer("127.0.0.3", "MFG:V;CMD:qolt;MDL:M2;"),
                     printer("127.0.0.4", "MFG:O;CMD:PCL;MDL:M3;"), printer("127.0.0.5", "garbage")};
  EXPECT_EQ(run(PD_SEARCH_SNMP_V4, "127.0.0.2"), PD_FOUND);
  EXPECT_EQ(script.searches, (std::vector<std::string>{"v4:127.0.0.2"}));
  EXPECT_EQ(script.timeouts, (std::vector<unsigned>{500}));
  ASSERT_EQ(collector.seen.size(), 2u);
  const tagPDPrinterInfo& r = collector.seen[0].record;
  EXPECT_STREQ(r.port, "127.0.0.2");
  EXPECT_STREQ(r.deviceName, "VZ-P9500");
  EXPECT_STREQ(r.serialNo, "S1");
  EXPECT_STREQ(r.serviceName, "");
  // The unary plus gives the macro a promoted copy of the field instead of a reference into the
  // record.
  EXPECT_EQ(+r.portType, PD_PORT_IPV4);
  EXPECT_EQ(+r.ipv4Search, 1);
  EXPECT_EQ(+r.reserved, -1);
  EXPECT_EQ(+r.nicIndex, 3u);
  EXPECT_EQ(+r.locationId, 0u);
  EXPECT_EQ(collector.seen[0].pairs.at("CMD"), "QOLT,XYZ");
  EXPECT_STREQ(collector.seen[1].record.port, "127.0.0.3");
}

// The result tells apart nothing answering, devices answering that are no QOLT printers, lost
// answers and a search that could not be made.
TEST_F(SnmpSearch, ResultSaysWhatAnswered) {
  const tagSearchPrinterInfo qolt = printer("127.0.0.2", "MFG:V;CMD:QOLT;MDL:M1;");
  const tagSearchPrinterInfo pcl = printer("127.0.0.3", "MFG:O;CMD:PCL;MDL:M3;");
  const tagSearchPrinterInfo noId = printer("127.0.0.4", "");
  const struct {
    std::vector<tagSearchPrinterInfo> printers;
    int searchAnswer, lost;
    unsigned result;
    size_t reported;
  } cases[] = {
      {{qolt, pcl}, 0, 0, PD_FOUND, 1},
      {{pcl, noId}, 0, 0, PD_NOT_MANAGEABLE, 0},
      {{}, 0, 0, PD_NOT_FOUND, 0},
      {{qolt}, 0, 4, PD_INCOMPLETE, 1},
      {{}, 0, 2, PD_INCOMPLETE, 0},
      {{qolt}, 0, -2, PD_FOUND, 1},  // a plug-in without the query answers an error
      {{}, QELNSCH_E_COMMUNITY_INVALID, 0, 261, 0},
      {{}, QELNSCH_E_COMMUNITY_TOO_LONG, 0, 260, 0},
      {{}, QELNSCH_E_COMMUNITY_SETTING, 0, PD_COMMUNITY_SETTING, 0},
      {{}, QELNSCH_E_MEMORY, 0, PD_ERROR, 0},
  };
  for (const auto& c : cases) {
    script.printers = c.printers;
    script.searchAnswer = c.searchAnswer;
    script.lostAnswers = c.lost;
    // The collector lasts for the whole test; without this the fourth row would count 2 printers,
    // its own and the first row's, instead of 1.
    collector.seen.clear();
    EXPECT_EQ(run(PD_SEARCH_SNMP_MULTICAST), c.result)
        << c.printers.size() << " " << c.searchAnswer << " " << c.lost;
    EXPECT_EQ(collector.seen.size(), c.reported);
  }
  // These answers gave PD_INCOMPLETE in the table above; only the cancel flag differs.
  script.printers = {qolt};
  script.lostAnswers = 4;
  EXPECT_EQ(run(PD_SEARCH_SNMP_V4, "127.0.0.2", nullptr, 0, 1), PD_CANCELLED);  // a cancel says it all
}

// A search by address takes its family from the type. The multicast type takes it from the ipv6
// half and passes a null address, even though the request holds one.
TEST_F(SnmpSearch, SearchKindFollowsTypeAndHalf) {
  script.printers = {printer("::1", "CMD:QOLT;")};
  EXPECT_EQ(run(PD_SEARCH_SNMP_V6, "::1"), PD_FOUND);
  EXPECT_EQ(run(PD_SEARCH_SNMP_MULTICAST, "ignored", nullptr, 0), PD_FOUND);
  EXPECT_EQ(run(PD_SEARCH_SNMP_MULTICAST, "ignored", nullptr, 1), PD_FOUND);
  EXPECT_EQ(script.searches, (std::vector<std::string>{"v6:::1", "v4:(null)", "v6:(null)"}));
  ASSERT_EQ(collector.seen.size(), 3u);
  EXPECT_EQ(+collector.seen[0].record.portType, PD_PORT_IPV6);
  EXPECT_EQ(+collector.seen[0].record.ipv4Search, 0);
  // The scripted address is "::1" here as well, so ipv4Search follows the search that was made,
  // not the form of the address.
  EXPECT_EQ(+collector.seen[1].record.ipv4Search, 1);
  EXPECT_EQ(+collector.seen[2].record.portType, PD_PORT_IPV6);
  EXPECT_EQ(+collector.seen[2].record.ipv4Search, 0);
  script.printers.clear();
  EXPECT_EQ(run(PD_SEARCH_SNMP_V4, "127.0.0.9"), PD_NOT_FOUND);
}

// The scripted search never looks at the flag, so its printer is still notified; only the result
// turns into PD_CANCELLED.
TEST_F(SnmpSearch, CancelFlagWinsOverFoundPrinters) {
  script.printers = {printer("127.0.0.2", "CMD:QOLT;")};
  EXPECT_EQ(run(PD_SEARCH_SNMP_V4, "127.0.0.2", nullptr, 0, 1), PD_CANCELLED);
  EXPECT_EQ(collector.seen.size(), 1u);
}

// Only the first run sets a name: the second has an empty text, the third also carries
// PD_OPTION_NO_COMMUNITY and the fourth lacks the option. All four still search.
TEST_F(SnmpSearch, CommunityIsSetOnlyWhenAskedFor) {
  EXPECT_EQ(run(PD_SEARCH_SNMP_V4 | PD_OPTION_COMMUNITY, "127.0.0.2", "private"), PD_NOT_FOUND);
  EXPECT_EQ(run(PD_SEARCH_SNMP_V4 | PD_OPTION_COMMUNITY, "127.0.0.2", ""), PD_NOT_FOUND);
  EXPECT_EQ(run(PD_SEARCH_SNMP_V4 | PD_OPTION_COMMUNITY | PD_OPTION_NO_COMMUNITY, "127.0.0.2", "x"),
            PD_NOT_FOUND);
  EXPECT_EQ(run(PD_SEARCH_SNMP_V4, "127.0.0.2", "not asked"), PD_NOT_FOUND);
  EXPECT_EQ(script.communities, (std::vector<std::string>{"private"}));
  EXPECT_EQ(script.searches.size(), 4u);
}

TEST_F(SnmpSearch, CommunityFailureEndsTheSearchWithItsCode) {
  const struct {
    int answer;
    // Answers with a code of their own map to 257 up to 261; others, such as -7 and even the
    // positive 1, become 3.
    unsigned result;
  } cases[] = {{-1, 257}, {-2, 258}, {-3, 259}, {-101, 260}, {-102, 261}, {-7, 3}, {1, 3}};
  for (const auto& c : cases) {
    script.communityAnswer = c.answer;
    EXPECT_EQ(run(PD_SEARCH_SNMP_MULTICAST | PD_OPTION_COMMUNITY, "", "private"), c.result) << c.answer;
  }
  EXPECT_TRUE(script.searches.empty());
  // The search sees this change because interface points at the table itself. A missing entry has
  // its own result, 262, apart from the entry's failures.
  table.SetCommunityName = nullptr;
  EXPECT_EQ(run(PD_SEARCH_SNMP_V4 | PD_OPTION_COMMUNITY, "127.0.0.2", "private"), 262u);
}

TEST_F(SnmpSearch, CommunityArgumentsAreChecked) {
  tagPDSearchInfo r = searchRequest(PD_SEARCH_SNMP_V4, "", 0, 0, "x");
  const uint32_t word = PD_SEARCH_SNMP_V4 | PD_OPTION_COMMUNITY;
  EXPECT_EQ(SetCommunityName(&table, nullptr, word, &r), 3u);
  EXPECT_EQ(SetCommunityName(&table, &g_instance, word, nullptr), 3u);
  EXPECT_EQ(SetCommunityName(nullptr, &g_instance, word, &r), 3u);
  // For USB and Bonjour the option is passed over before the table is needed, so a null table
  // gives 0 here but 3 for an SNMP type.
  EXPECT_EQ(SetCommunityName(nullptr, &g_instance, PD_SEARCH_USB | PD_OPTION_COMMUNITY, &r), 0u);
  EXPECT_EQ(SetCommunityName(nullptr, &g_instance, PD_SEARCH_BONJOUR | PD_OPTION_COMMUNITY, &r), 0u);
}

TEST_F(SnmpSearch, OutsideTextsAreReadWithinTheirFields) {
  // Every field full to its last byte, no terminator anywhere.
  tagSearchPrinterInfo p;
  std::memset(&p, 'A', sizeof p);
  p.interfaceIndex = 1;
  // Fifteen bytes leave out the literal's terminator, so the fill of 'A' follows the last
  // semicolon directly and MDL must still read as "M".
  std::memcpy(p.deviceId, "CMD:QOLT;MDL:M;", 15);
  script.printers = {p};
  EXPECT_EQ(run(PD_SEARCH_SNMP_V4, "127.0.0.2"), PD_FOUND);
  ASSERT_EQ(collector.seen.size(), 1u);
  const tagPDPrinterInfo& r = collector.seen[0].record;
  // Each std::string reads up to a terminator, so the exact lengths 45, 64 and 255 show that the
  // copies were cut and terminated within the record.
  EXPECT_EQ(std::string(r.port), std::string(45, 'A'));
  EXPECT_EQ(std::string(r.serialNo), std::string(64, 'A'));
  EXPECT_EQ(std::string(r.deviceName), std::string(255, 'A'));
  EXPECT_EQ(collector.seen[0].pairs.at("MDL"), "M");
}

}  // namespace
}  // namespace velmora::pdiscovery::test
