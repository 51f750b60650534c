// The list file beside no number conversion plug-in: every number of every record fails with the
// line a conversion alone writes, a record that needs its number is left out, the others stay.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Logger/test_logger.h"
#include "MngPrinterListModel/MngPrinterList.h"
#include "test_env.h"

namespace velmora::mngprinterlistmodel::test {
namespace {

TEST(ListFileWithoutConversion, EachNumberFailsOnItsOwn) {
  velmora::logger::test::ScopedTestLogger log;
  const std::string path = (velmora::test::currentTestRoot() / "list.xml").string();
  auto printer = [](const std::string& port) {
    return "<printer><model_name>VZ-P9500</model_name><mac_address>02:00:5E:00:00:02</mac_address>" + port +
           "</printer>";
  };
  velmora::test::writeFile(path, "<mngprinter version=\"2.1\"><app_info key=\"OV\"/><printer_list>" +
                                     printer("<port type=\"usb\" location_id=\"5\">usb1</port>") +
                                     printer("<port type=\"ipv4\" nic_index=\"3\">10.0.0.5</port>") +
                                     printer("<port type=\"ipv4\">10.0.0.6</port>") +
                                     "</printer_list></mngprinter>");
  CMngPrinterList list;
  EXPECT_EQ(list.Load(path.c_str()), 7);
  const auto records = list.GetPrinterList()->GetPrinterInfoList();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].PortName(), "10.0.0.5");
  EXPECT_EQ(records[0].NicIndex(), 0);
  EXPECT_TRUE(log.logged("invalid port location_id 5 (count = 0)"));
  const auto lines = log.records();
  const auto failed = std::count_if(lines.begin(), lines.end(), [](const std::string& record) {
    return velmora::logger::test::messageOf(record) == "admUtil load failed.";
  });
  EXPECT_EQ(failed, 2) << "one line for each of the two numbers";
}

}  // namespace
}  // namespace velmora::mngprinterlistmodel::test
