// Device ids as the plug-in hands them out: the packed pairs and the support flags.
#include "device_id.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace velmora::pdiscovery::test {
namespace {

// Takes the text through the packed record and back to flags. A text that yields no record still
// works, since supportFlags answers 0 for null.
unsigned flagsOf(const char* text) {
  CDeviceID1284 id;
  tagPDDeviceId* record = CDeviceID1284::CreatePDDeviceId(id.ParseDeviceID(text));
  const unsigned flags = supportFlags(record);
  CDeviceID1284::DeletePDDeviceId(&record);
  EXPECT_EQ(record, nullptr);
  return flags;
}

TEST(DeviceId, RecordHoldsThePairsInKeyOrder) {
  CDeviceID1284 id;
  tagPDDeviceId* record =
      CDeviceID1284::CreatePDDeviceId(id.ParseDeviceID("MFG:X;CMD:QOLT,ABC;MDL:M1;SOJ:VRMP,VRMPu;"));
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(record->count, 4u);
  const char* keys[] = {"CMD", "MDL", "MFG", "SOJ"};
  const char* values[] = {"QOLT,ABC", "M1", "X", "VRMP,VRMPu"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(record->pairs[i].key, keys[i]);
    EXPECT_STREQ(record->pairs[i].value, values[i]);
  }
  // QOLT gives 0x1, VRMP 0x10000 and VRMPu 0x20000, together 0x30001.
  EXPECT_EQ(supportFlags(record), 0x30001u);
  CDeviceID1284::DeletePDDeviceId(&record);
  // The closing semicolon is missing, so the text holds no complete pair.
  EXPECT_EQ(CDeviceID1284::CreatePDDeviceId(id.ParseDeviceID("MDL:M1")), nullptr);  // no pair: no record
  CDeviceID1284::DeletePDDeviceId(nullptr);
}

TEST(DeviceId, SupportFlagsCompareExactlyWhileTheFilterIgnoresCase) {
  // Both checks compare whole list entries, so QOLTX matches neither. The blank in "CMD: QOLT;"
  // stays part of the entry and defeats both. In "SOJ:vrmp,VRMP;" only the second entry counts
  // towards the flags.
  const struct {
    const char* text;
    unsigned flags;
    bool passesFilter;
  } cases[] = {
      {"CMD:QOLT;", 0x1, true},
      {"COMMAND SET:XYZ,QOLT;", 0x1, true},
      {"CMD:qolt;", 0x0, true},
      {"CMD: QOLT;", 0x0, false},
      {"CMD:QOLTX;SOJ:VRMPu;", 0x20000, false},
      {"SOJ:vrmp,VRMP;", 0x10000, false},
      {"MDL:M1;", 0x0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(flagsOf(c.text), c.flags) << c.text;
    CDeviceID1284 id;
    id.ParseDeviceID(c.text);
    EXPECT_EQ(id.FindCommandValue("QOLT"), c.passesFilter) << c.text;
  }
}

TEST(DeviceId, RecordsWithoutPairsGiveNoFlags) {
  tagPDDeviceId empty{};
  EXPECT_EQ(supportFlags(&empty), 0u);
  EXPECT_EQ(supportFlags(nullptr), 0u);
  char key[] = "CMD";
  // One pair lacks its value and the other its key; both must be skipped without being read.
  tagPDDeviceIdPair pairs[] = {{key, nullptr}, {nullptr, key}};
  tagPDDeviceId holes{pairs, 2};
  EXPECT_EQ(supportFlags(&holes), 0u);
  // A count of 3 with no pair array must not lead to a read through null.
  tagPDDeviceId counted{nullptr, 3};
  EXPECT_EQ(supportFlags(&counted), 0u);
}

TEST(DeviceId, SerialNumberPrefersItsLongKey) {
  CDeviceID1284 id;
  id.ParseDeviceID("PSE:short;SERIALNUMBER:long;");
  EXPECT_EQ(id.GetSerialNo(), "long");
  id.ParseDeviceID("PSE:short;");
  EXPECT_EQ(id.GetSerialNo(), "short");
  // Presence decides, not content: an empty SERIALNUMBER still wins over a filled PSE.
  id.ParseDeviceID("SERIALNUMBER:;PSE:short;");
  EXPECT_EQ(id.GetSerialNo(), "");
}

}  // namespace
}  // namespace velmora::pdiscovery::test
