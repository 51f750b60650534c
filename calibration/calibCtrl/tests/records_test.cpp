// The job records: status kinds, port types, the connection hash, descriptions, retry settings
// and the one-time sync-type query.

#include "calibCtrl/calibration_records.h"
#include "test_support.h"

namespace velmora::calibctrl::test {
namespace {

// Codes without a kind of their own fall back to 1: 4, 100 and 4294967295 all give it. Kinds are
// not the job status numbers: 3 becomes 12 and 99 becomes 7.
TEST(StatusKindTest, PrinterJobStatusesMapToKinds) {
  const struct {
    unsigned jobStatus;
    int32_t kind;
  } cases[] = {{0, 0},  {1, 1},  {2, 4},  {3, 12}, {4, 1},  {5, 1},  {9, 1},   {10, 2},
               {11, 9}, {12, 5}, {13, 1}, {14, 1}, {15, 1}, {99, 7}, {100, 1}, {4294967295u, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.jobStatus);
    EXPECT_EQ(CCalibrationStatus::jobStatusToStatusKind(c.jobStatus), c.kind);
  }
}

// Here 0, 5, 12 and 99 come back unchanged, while 13, 98, 100 and -1 become 1. The two conversions
// are not interchangeable: 99 stays 99 here but is 7 when read as a job status.
TEST(StatusKindTest, SavedNumbersKeepKnownKindsOnly) {
  const struct {
    int32_t number, kind;
  } cases[] = {{0, 0}, {5, 5}, {12, 12}, {13, 1}, {98, 1}, {99, 99}, {-1, 1}, {100, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(CCalibrationStatus::intToStatusKind(c.number), c.kind);
  }
}

// Case is ignored but blanks are not trimmed, so "usb " counts as unknown.
TEST(ConnectInfoTest, PortTypeTextsRoundTripAndIgnoreCase) {
  const struct {
    const char* text;
    CConnectInfo::PortType type;
    const char* written;
  } cases[] = {{"ipv4", CConnectInfo::kPortTypeIPv4, "ipv4"}, {"IPv6", CConnectInfo::kPortTypeIPv6, "ipv6"},
               {"USB", CConnectInfo::kPortTypeUSB, "usb"},    {"", CConnectInfo::kPortTypeNone, ""},
               {"bonjour", CConnectInfo::kPortTypeNone, ""},  {"usb ", CConnectInfo::kPortTypeNone, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CConnectInfo::stringToPortType(c.text), c.type);
    CConnectInfo info;
    info.setPortTypeWithString(c.text);
    // The written form is the lower-case one ("IPv6" gives "ipv6") and is empty for an unknown
    // text. Parsing it again must give the same type, or a saved job would change its port type on
    // reload.
    EXPECT_EQ(info.getStringPortType(), c.written);
    EXPECT_EQ(CConnectInfo::stringToPortType(info.getStringPortType()), c.type);
  }
  EXPECT_EQ(CConnectInfo::intToSyncType(0), CConnectInfo::kSyncTypeAsync);
  EXPECT_EQ(CConnectInfo::intToSyncType(1), CConnectInfo::kSyncTypeSync);
  EXPECT_EQ(CConnectInfo::intToSyncType(-1), CConnectInfo::kSyncTypeUnknown);
}

// The hash is a plain sum of the name's bytes, the port type's number, the location and the NIC
// index. The option and the sync type are set here to show that they do not count.
TEST(ConnectInfoTest, HashSumsSignedBytesAndTheNumbers) {
  auto hashOf = [](const std::string& name, uint32_t location, int32_t nic) {
    CConnectInfo info;
    info.setPortName(name);
    info.setPortType(CConnectInfo::kPortTypeIPv4);
    info.setLocationID(location);
    info.setNicIndex(nic);
    info.setPortOption("ignored");
    info.setSyncType(CConnectInfo::kSyncTypeSync);
    return info.getHash();
  };
  // A sum ignores order, so different connections can share a hash: equal hashes do not prove
  // equal connections.
  EXPECT_EQ(hashOf("ab", 0, 0), hashOf("ba", 0, 0));
  EXPECT_EQ(hashOf("ab", 0, 0), uint64_t{'a' + 'b' + 1});
  // As signed bytes these are -61 and -87, so the sum with the type's 1 is -147, wrapped into 64
  // bits. Read as unsigned bytes they would give 365.
  EXPECT_EQ(hashOf("\xC3\xA9", 0, 0), static_cast<uint64_t>(0xC3 - 256 + 0xA9 - 256 + 1));
  EXPECT_EQ(hashOf("", 7, -2), uint64_t{1 + 7 - 2});
}

TEST(ConnectInfoTest, DescriptionsListTheirKeysInOrder) {
  CConnectInfo connection;
  // A connection that was never asked has sync type 2, and a new status below has kind 99.
  EXPECT_EQ(connection.getDescription(), "{locationID:0;nicIndex:0;portName:;portType:;sync type:2}");
  CCalibrationStatus status;
  status.setUpdating(true);
  EXPECT_EQ(status.getDescription(), "{isUpdating:1;kind:99}");
  CPrinterInfo printer;
  printer.setName("P");
  printer.setMediaName("not listed");
  printer.setMacAddresses({"aa", "bb"});
  // The addresses are joined with the same semicolon that separates the fields, so this text
  // cannot be split back reliably. The media name is left out.
  EXPECT_EQ(printer.getDescription(), "{inputBin:;mac address:aa;bb;mediaID:;name:P}");
  EXPECT_EQ(CPrinterInfo().getPrimaryMacAddress(), "");
  EXPECT_EQ(CRetryInfo(3, 30).getDescription(), "{count:3;interval:30}");
}

TEST(ConnectInfoTest, CopiesCarryEveryField) {
  CConnectInfo source;
  source.setPortName("10.0.0.1");
  source.setPortType(CConnectInfo::kPortTypeIPv6);
  source.setLocationID(5);
  source.setNicIndex(-3);
  source.setSyncType(CConnectInfo::kSyncTypeAsync);
  source.setPortOption("opt");
  CConnectInfo copy(source);
  // Self-assignment changes nothing (through a reference, which the compiler does not flag).
  const CConnectInfo& same = copy;
  copy = same;
  EXPECT_EQ(copy.getDescription(), source.getDescription());
  // The description leaves the port option out, so it needs a check of its own.
  EXPECT_EQ(copy.getPortOption(), "opt");
}

TEST(RetryInfoTest, SettingsFromFilesAreClamped) {
  // The constructor itself clamps, so a huge number in a settings file cannot cause endless
  // retries.
  CRetryInfo retry(4294967295u, 4294967295u);
  EXPECT_EQ(retry.getCount(), CRetryInfo::kMaxCount);
  EXPECT_EQ(retry.getInterval(), CRetryInfo::kMaxInterval);
  retry.setCount(3);
  retry.setInterval(30);
  EXPECT_EQ(retry.getCount(), 3u);
  EXPECT_EQ(retry.getInterval(), 30u);
}

class SyncTypeTest : public CalibTest {};

TEST_F(SyncTypeTest, LearntOnceAndAskedAgainAfterAFailure) {
  FakePrinter printer;
  printer.syncType = kExecSync;
  addPrinter("10.0.0.2", "00:00:00:00:00:02", printer);
  CConnectInfo connection;
  connection.setPortName("10.0.0.2");
  connection.setPortType(CConnectInfo::kPortTypeIPv4);

  // A failed query must leave the type unknown; storing any answer here would stop the next call
  // from asking again.
  fake.failNext(Op::GetExecCalibSyncType, {kCalibInfoCommunication});
  EXPECT_FALSE(connection.updateSyncType(nullptr, nullptr, "00:00:00:00:00:02"));
  EXPECT_EQ(connection.getSyncType(), CConnectInfo::kSyncTypeUnknown);
  EXPECT_TRUE(log.contains("GetExecCalibSyncType did fail."));

  EXPECT_TRUE(connection.updateSyncType(nullptr, nullptr, "00:00:00:00:00:02"));
  EXPECT_EQ(connection.getSyncType(), CConnectInfo::kSyncTypeSync);
  EXPECT_TRUE(connection.updateSyncType(nullptr, nullptr, "00:00:00:00:00:02"));
  // Two queries for three calls: the failed one and the one that learnt the type. The third call
  // is answered from the stored type.
  EXPECT_EQ(fake.count(Op::GetExecCalibSyncType), 2u);
}

}  // namespace
}  // namespace velmora::calibctrl::test
