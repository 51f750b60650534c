// The status codes a printer answer becomes, one printer's refresh record, and the path join.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GetPrinterStatusMng/GetPrinterStatusMng.h"
#include "GetPrinterStatusMng/PrinterStatusCreator.h"
#include "GetPrinterStatusMng/PrinterStatusEveryPrinter.h"
#include "Logger/test_logger.h"

namespace velmora::getprinterstatusmng::test {
namespace {

// Pins both edges of the severity range, the refusal that overrides it and the state texts used
// without a severity.
TEST(PrinterStatusCreator, SeverityBandsStatesAndRefusal) {
  velmora::logger::test::ScopedTestLogger log;
  struct Case {
    uint32_t severity;
    PrinterStatusEnum expected;
  };
  // Whole division by 16 picks the band: 16 and 31 both give band 1 and 111 gives band 6, while 15
  // gives band 0 and 112 band 7, which are out of range.
  for (const Case& c : {Case{0, SeverityOutOfRange}, Case{15, SeverityOutOfRange}, Case{16, ServiceCall},
                        Case{31, ServiceCall}, Case{32, OperatorCall}, Case{48, Warning}, Case{64, Busy},
                        Case{80, Guide}, Case{111, CheckPrinter}, Case{112, SeverityOutOfRange}})
    EXPECT_EQ(CPrinterStatusCreator::create("idle", false, c.severity, "", nullptr, true), c.expected)
        << c.severity;
  EXPECT_TRUE(log.logged("severity Unknown(112) status = 7"));

  // Severity 20 alone would be ServiceCall; the refusal wins.
  EXPECT_EQ(CPrinterStatusCreator::create("idle", true, 20, "", nullptr, true), ResponseStatusNG);
  EXPECT_EQ(CPrinterStatusCreator::create("IDLE", false, 0, "", nullptr, false), Idle);
  EXPECT_EQ(CPrinterStatusCreator::create("Processing", false, 0, "", nullptr, false), Processing);
  EXPECT_EQ(CPrinterStatusCreator::create("", false, 0, "", nullptr, false), OtherState);
  EXPECT_EQ(CPrinterStatusCreator::create("printing", false, 0, "", nullptr, false), OtherState);
}

TEST(PrinterStatusRecord, CountsMissingPrioritiesAndCurrentMedia) {
  velmora::logger::test::ScopedTestLogger log;
  CPrinterStatusEveryPrinter record(7, "127.0.0.2:1", "ipv4", "", nullptr, 0, 0);
  uint32_t count = 0;
  record.GetPrinterStatusNum(count);
  EXPECT_EQ(count, 1u) << "a record without details still has its main status";
  // Priorities 1, 2 and 3 get severities 16, 32 and 48, so the detail found for priority 2 below
  // must report 32.
  for (uint32_t p = 1; p <= 3; ++p) record.AddPrinterErrorDetail(p, 16 * p, "InkLow", {"cyan"}, p);
  record.GetPrinterStatusNum(count);
  EXPECT_EQ(count, 3u);

  CPrinterErrorDetail detail;
  detail.SetSummary("caller's");
  PrinterStatusEnum status = Idle;
  // Nothing is stored at priority 9: the status becomes NoStatus, though it came in as Idle, and
  // the detail keeps its text.
  record.GetPrinterStatus(9, status, detail);
  EXPECT_EQ(status, NoStatus);
  EXPECT_EQ(detail.Summary(), "caller's");
  EXPECT_TRUE(log.logged("not exist status. (priority = 9)"));
  record.SetPrinterStatus(2, Warning);
  record.GetPrinterStatus(2, status, detail);
  EXPECT_EQ(status, Warning);
  EXPECT_EQ(detail.Severity(), 32u);

  INPUTBIN_CURRENT_MEDIA_INFO media;
  // The running lingerLength makes each id different: id-proll20, id-proll11, id-proll22. The last
  // shares its bin with the first and must replace it.
  for (const char* bin : {"proll2", "proll1", "proll2"}) {
    media.physicalInputbin = bin;
    media.mediaId = std::string("id-") + bin + std::to_string(media.lingerLength++);
    record.AddInputbinCurrentInfo(media);
  }
  // Starts with one element, so two bins make three.
  std::vector<INPUTBIN_CURRENT_MEDIA_INFO> listed(1);
  ASSERT_TRUE(record.GetInputbinCurMeidaInfo(&listed));
  ASSERT_EQ(listed.size(), 3u) << "appended to what the list held";
  EXPECT_EQ(listed[1].mediaId, "id-proll11");
  EXPECT_EQ(listed[2].mediaId, "id-proll22") << "the second entry of a bin replaces the first";
  EXPECT_FALSE(record.GetInputbinCurMeidaInfo(nullptr));

  record.SetEidInfo("url", "http://x", "text", "y", "");
  std::string type = "kept", value;
  // Only the second text is asked for; the null outputs must be skipped, not written through.
  record.GetEidInfo(nullptr, &value, nullptr, nullptr, nullptr);
  EXPECT_EQ(type, "kept");
  EXPECT_EQ(value, "http://x");
}

TEST(PathCombineMac, OneSeparatorAndTheBufferBound) {
  struct Case {
    const char* folder;
    const char* name;
    const char* expected;
  };
  // Slashes where folder and name meet collapse to one, an empty or null folder adds none, and a
  // null name leaves the folder with one trailing slash.
  const Case cases[] = {{"/tmp/a/", "/tmp_HMN", "/tmp/a/tmp_HMN"},
                        {"a", "b", "a/b"},
                        {"", "b", "b"},
                        {"/", "b", "/b"},
                        {"///", "b", "/b"},
                        {"a//", nullptr, "a/"},
                        {nullptr, "/b", "/b"}};
  for (const Case& c : cases) {
    char buffer[64];
    ASSERT_EQ(PathCombineMac(buffer, sizeof buffer, c.folder, c.name), buffer) << c.expected;
    EXPECT_STREQ(buffer, c.expected);
  }
  char small[8];
  // The joined /folder/name needs 12 characters and a terminator, more than the 8 bytes given, so
  // the result is null.
  EXPECT_EQ(PathCombineMac(small, sizeof small, "/folder", "name"), nullptr);
  EXPECT_NE(PathCombineMac(small, sizeof small, "/abc", "de"), nullptr);  // 7 and the terminator fit
  EXPECT_EQ(PathCombineMac(nullptr, 8, "a", "b"), nullptr);
}

}  // namespace
}  // namespace velmora::getprinterstatusmng::test
