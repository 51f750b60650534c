// The shared holder: how a device id text becomes pairs, and which key each getter prefers.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "device_id_holder.h"

namespace velmora::deviceid1284::test {
namespace {

using Pairs = std::map<std::string, std::string>;

// Each row compares the whole map, so a piece kept by mistake fails just like a lost one. In
// ";:X;K;MDL:M1;" the empty piece, the one without a key and the one without a colon are dropped,
// which leaves MDL alone.
TEST(DeviceId1284, PiecesBecomePairsOnlyWhenEndedAndKeyed) {
  const struct {
    const char* text;
    Pairs pairs;
  } cases[] = {
      {"MFG:X;CMD:QOLT,ABC;MDL:M1;SOJ:VRMP,VRMPu;",
       {{"CMD", "QOLT,ABC"}, {"MDL", "M1"}, {"MFG", "X"}, {"SOJ", "VRMP,VRMPu"}}},
      {"MDL:M1", {}},
      {"MDL:M1;XYZ", {{"MDL", "M1"}}},
      {":abc;abc;", {}},
      {"K:;", {{"K", ""}}},
      {"K:a:b;", {{"K", "a:b"}}},
      {";:X;K;MDL:M1;", {{"MDL", "M1"}}},
      {"MDL:M1;MDL:M2;", {{"MDL", "M2"}}},
      {" MDL : M1 ;", {{" MDL ", " M1 "}}},
      {"", {}},
      {nullptr, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Holder(c.text).pairs(), c.pairs) << (c.text ? c.text : "(null)");
}

// In the row with both command keys the long key comes second and still wins, so the order in the
// text plays no part. Keys in another case count as absent and give an empty value.
TEST(DeviceId1284, GettersPreferTheLongKeyAndCompareExactly) {
  EXPECT_EQ(Holder("MDL:short;MODEL:long;").GetModelName(), "long");
  EXPECT_EQ(Holder("MDL:short;").GetModelName(), "short");
  EXPECT_EQ(Holder("mdl:lower;Model:mixed;").GetModelName(), "");
  EXPECT_EQ(Holder("CMD:a;COMMAND SET:b;").GetCommand(), "b");
  EXPECT_EQ(Holder("CMD:a;").GetCommand(), "a");
  EXPECT_EQ(Holder("cmd:a;").GetCommand(), "");
}

TEST(DeviceId1284, CommandListIsSplitAtEveryCommaAndComparedIgnoringCase) {
  EXPECT_TRUE(Holder("CMD:qolt;").lists("QOLT"));
  EXPECT_TRUE(Holder("CMD:ABC,,QoLt;").lists("QOLT"));
  // The blank after the colon stays in the element, and " QOLT" differs from "QOLT".
  EXPECT_FALSE(Holder("CMD: QOLT;").lists("QOLT"));
  EXPECT_FALSE(Holder("CMD:QOLTX;").lists("QOLT"));
  EXPECT_TRUE(Holder("CMD:A,;").lists(""));  // the empty element after the comma
  EXPECT_FALSE(Holder("CMD:QOLT;").lists(nullptr));
}

}  // namespace
}  // namespace velmora::deviceid1284::test
