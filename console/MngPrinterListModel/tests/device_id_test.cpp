// The console's reading of a printer's device id: model, serial, command set and QOLT support.
#include <gtest/gtest.h>

#include <string>

#include "Logger/test_logger.h"
#include "MngPrinterListModel/DeviceID1284.h"

namespace velmora::mngprinterlistmodel::test {
namespace {

TEST(PrinterDeviceId, ModelSerialAndQolt) {
  velmora::logger::test::ScopedTestLogger log;
  struct Case {
    const char* id;
    const char* model;
    const char* serial;
    bool qolt;
  };
  // A pair counts only once ";" closes it, and a repeated key takes its last value. MODEL wins
  // over MDL, and SERIALNUMBER over PSE even when it is empty. Keys are case-sensitive, so "mdl"
  // gives no model, while "qolt" is accepted as a command; with a space before it, "QOLT" is not
  // recognised.
  const Case cases[] = {
      {"MFG:X;CMD:QOLT,ESC;MDL:M1;SERIALNUMBER:S1;", "M1", "S1", true},
      {"MDL:M1", "", "", false},  // no ";": nothing
      {"MDL:M1;MDL:M2;", "M2", "", false},
      {"MODEL:A;MDL:B;PSE:P;", "A", "P", false},
      {"SERIALNUMBER:;PSE:P;COMMAND SET:qolt,x;", "", "", true},
      {"CMD:x, QOLT;mdl:M1;", "", "", false},
  };
  for (const Case& c : cases) {
    CPrinterDeviceID1284 id;
    ASSERT_TRUE(id.Parse(c.id)) << c.id;
    EXPECT_EQ(id.GetModelName(), c.model) << c.id;
    EXPECT_EQ(id.GetSerialNumber(), c.serial) << c.id;
    EXPECT_EQ(id.SupportsQOLT(), c.qolt) << c.id;
  }
  // Parsed once with success first, so that the null text has pairs it could wrongly clear.
  CPrinterDeviceID1284 kept;
  ASSERT_TRUE(kept.Parse("MDL:M1;"));
  EXPECT_FALSE(kept.Parse(nullptr));
  EXPECT_EQ(kept.GetModelName(), "M1") << "an absent text keeps the pairs";
  EXPECT_FALSE(kept.FindCommandValue(nullptr));
  EXPECT_TRUE(log.logged("Invalid Parameter."));
}

}  // namespace
}  // namespace velmora::mngprinterlistmodel::test
