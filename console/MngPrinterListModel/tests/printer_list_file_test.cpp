// The managed printer list file: the read rules record by record, the export filter, texts that
// XML cannot hold as they are, the version, the non-supported model list, and a save killed
// half-way.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Logger/test_logger.h"
#include "MngPrinterListModel/MngPrinterList.h"
#include "test_env.h"

namespace velmora::mngprinterlistmodel::test {
namespace {

// The version argument is the whole attribute with its leading space, so an empty one leaves the
// attribute out. "OV" is the key that Load accepts.
std::string listFile(const std::string& printers, const std::string& key = "OV",
                     const std::string& version = " version=\"2.1\"") {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<mngprinter" + version + "><app_info key=\"" + key +
         "\"/><printer_list>" + printers + "</printer_list></mngprinter>\n";
}

// The port and model are whole elements, so an empty string leaves the element out of the record.
std::string printer(const std::string& port, const std::string& extra = "",
                    const std::string& model = "<model_name>VZ-P9500</model_name>") {
  return "<printer><name><![CDATA[Lab]]></name>" + model +
         "<serial_number>S1</serial_number><mac_address>02:00:5E:00:00:02</mac_address>" + port + extra +
         "</printer>";
}

class ListFile : public ::testing::Test {
 protected:
  // With the default name each call replaces the same list.xml, so a path from an earlier call
  // then leads to the new content.
  std::string Write(const std::string& content, const char* name = "list.xml") {
    const std::string path = (velmora::test::currentTestRoot() / name).string();
    velmora::test::writeFile(path, content);
    return path;
  }
  std::vector<CBasePrinterInfo> Records() { return list.GetPrinterList()->GetPrinterInfoList(); }

  velmora::logger::test::ScopedTestLogger log;
  CMngPrinterList list;
};

TEST_F(ListFile, ReadRulesPerRecord) {
  struct Case {
    std::string port;
    int result;  // of a file holding this record
    const char* line;
  };
  // A bad nic_index is only logged and the record stays, while a bad or absent location_id costs a
  // usb printer its record. The spelling of the type matters: "Bonjour" loads without a host_name,
  // "bonjour" does not. The count in each line is the record's index, 0 for the only record here.
  const Case cases[] = {
      {"<port type=\"IPV4\" option=\"0\">10.0.0.5</port>", 0, nullptr},
      {"<port type=\"ipv4\" nic_index=\"abc\">10.0.0.5</port>", 0, "fail parse port option (count = 0)"},
      {"<port type=\"Bonjour\">VZ._qolt._tcp</port>", 0, nullptr},
      {"<port type=\"bonjour\">ignored</port>", 7, "fail parse host name (count = 0)"},
      {"<port type=\"usb\" option=\"0\">usb1</port>", 7, "fail parse port location_id (count = 0)"},
      {"<port type=\"usb\" location_id=\"-1\">usb1</port>", 7, "invalid port location_id -1 (count = 0)"},
      {"<port type=\"serial\">x</port>", 7, "invalid port type serial (count = 0)"},
      {"<port>10.0.0.5</port>", 7, "fail parse port type (count = 0)"},
      {"", 7, "fail parse port name (count = 0)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(list.Load(Write(listFile(printer(c.port))).c_str()), c.result) << c.port;
    // The same list object is loaded again for each case, so a size of 0 after a case that had
    // loaded 1 also shows that Load drops the earlier records.
    EXPECT_EQ(Records().size(), c.result == 0 ? 1u : 0u) << c.port;
    if (c.line) {
      EXPECT_TRUE(log.logged(c.line)) << c.line;
    }
  }

  ASSERT_EQ(
      list.Load(
          Write(listFile(printer("<port type=\"IPV4\" nic_index=\"x7\" tracking_name=\"\">10.0.0.5</port>",
                                 "<calibration_support>true</calibration_support>"),
                         "OV", ""))
              .c_str()),
      0);
  const CBasePrinterInfo read = Records().at(0);
  EXPECT_EQ(read.PortType(), "IPV4") << "stored as written";
  // "x7" is not a number, so the index stays 0 and the record is still accepted.
  EXPECT_EQ(read.NicIndex(), 0);
  EXPECT_EQ(read.LocationId(), 0u);
  // An attribute that is present but empty still counts as a tracking name.
  EXPECT_TRUE(read.ExistTrackingName());
  // The word "true" in calibration_support is not read as a yes.
  EXPECT_FALSE(read.IsCalibrationAvailable());
  EXPECT_EQ(read.DisplayName(), "Lab");
  EXPECT_EQ(list.GetLoadedPrinterListVersion(), "");

  // A record without a model name is dropped; the others stay.
  const std::string two =
      printer("<port type=\"ipv4\">1</port>", "", "") + printer("<port type=\"ipv4\">2</port>");
  // 7 tells that a record was dropped, not that the load gave nothing: the second printer is in
  // the list.
  EXPECT_EQ(list.Load(Write(listFile(two)).c_str()), 7);
  ASSERT_EQ(Records().size(), 1u);
  EXPECT_EQ(Records()[0].PortName(), "2");
  EXPECT_EQ(list.GetLoadedPrinterListVersion(), "2.1");
}

TEST_F(ListFile, WholeFileRules) {
  // The key is compared with its case, so "ov" is not a managed list.
  EXPECT_EQ(list.Load(Write(listFile(printer("<port type=\"ipv4\">1</port>"), "ov")).c_str()), 2);
  EXPECT_TRUE(Records().empty());
  EXPECT_EQ(list.Load(Write(listFile("")).c_str()), 0);
  // The root is never closed, so the parse fails with 3; a file that does not exist gives 5
  // instead.
  EXPECT_EQ(list.Load(Write("<mngprinter><app_info key=\"OV\"/>").c_str()), 3);
  EXPECT_EQ(list.Load((velmora::test::currentTestRoot() / "none.xml").c_str()), 5);
  std::string version = "stale";
  // The version query has its own meaning for 2: the file has no version. It also empties the
  // caller's string, so the stale text does not survive.
  EXPECT_EQ(list.GetPrinterListVersion(Write(listFile("", "OV", "")).c_str(), version), 2);
  EXPECT_EQ(version, "");
  EXPECT_EQ(list.GetPrinterListVersion(Write(listFile("")).c_str(), version), 0);
  EXPECT_EQ(version, "2.1");
}

TEST_F(ListFile, TheKeyCountsWhereverItStandsAndABrokenFileLoadsNothing) {
  const std::string one = printer("<port type=\"ipv4\">1</port>");
  // The records come before the key: they are read once the file is known to be a list.
  const auto keyAfter = [&](const std::string& key) {
    return "<mngprinter version=\"4\"><printer_list>" + one + "</printer_list><app_info/><app_info key=\"" +
           key + "\"/></mngprinter>";
  };
  EXPECT_EQ(list.Load(Write(keyAfter("OV")).c_str()), 0);
  EXPECT_EQ(Records().size(), 1u);
  EXPECT_EQ(list.GetLoadedPrinterListVersion(), "4");
  // The same records under a foreign key are dropped, although they were read before the key was
  // met.
  EXPECT_EQ(list.Load(Write(keyAfter("XX")).c_str()), 2);
  EXPECT_TRUE(Records().empty());

  // Whole records, then a fault: nothing of the file is kept.
  std::string cut = listFile(one + one);
  // Cuts just before the list's closing tag, so both records are complete and only the end of the
  // file is missing.
  cut.resize(cut.find("</printer_list>"));
  const std::string broken = Write(cut, "broken.xml");
  EXPECT_EQ(list.Load(broken.c_str()), 3);
  EXPECT_TRUE(Records().empty());
  EXPECT_TRUE(log.logged("fail xmlParser.Load (" + broken + ")"));

  // Elements of a namespace are neither records nor fields.
  EXPECT_EQ(list.Load(Write(listFile("<printer xmlns=\"urn:x\">" + one.substr(9))).c_str()), 0);
  // Cutting 9 characters removed the plain "<printer>" tag, and the new one puts the record and
  // its children in a namespace. The file then counts as an empty list, which loads with 0.
  EXPECT_TRUE(Records().empty());
  // Here only the model name is in a namespace, so the record itself is found but lacks a model
  // and is dropped with 7.
  EXPECT_EQ(list.Load(Write(listFile(printer("<port type=\"ipv4\">1</port>", "",
                                             "<x:model_name xmlns:x=\"urn:x\">VZ</x:model_name>")))
                          .c_str()),
            7);
  EXPECT_TRUE(log.logged("fail parse model name (count = 0)"));

  // Attributes read as the document means them.
  ASSERT_EQ(
      list.Load(
          Write(listFile(printer("<port type=\"ipv4\" tracking_name=\"T &amp; U &#60;&#38;\">1</port>")))
              .c_str()),
      0);
  // &#60; is the character "<" and &#38; is "&", so the escaped attribute reads back as plain
  // text.
  EXPECT_EQ(Records().at(0).TrackingName(), "T & U <&");
}

CBasePrinterInfo record(const std::string& name, const std::string& type, const std::string& port) {
  CBasePrinterInfo r;
  r.SetDisplayName(name);
  r.SetModelName("VZ-P9500");
  r.SetMacAddress("02:00:5e:00:00:02");
  r.SetPortType(type);
  r.SetPortName(port);
  r.SetPortOption("0");
  // Only the exact spelling "usb" gets location 7; "USB" gets 0. In the same way the NIC index is
  // 3 for "ipv6" alone.
  r.SetLocationId(type == "usb" ? 7u : 0u);
  r.SetNicIndex(type == "ipv6" ? 3 : 0);
  return r;
}

TEST_F(ListFile, SaveRoundTripsAndTheExportLeavesOutUsbAndIpv6) {
  // The "]]>" would end a CDATA section early, and the trailing bytes are two three-byte UTF-8
  // characters, so a careless writer would break the file or the name.
  const std::string nasty = "Lab ]]> & <b> \xE5\x8D\xB0\xE5\x88\xB7";
  for (CBasePrinterInfo r :
       {record(nasty, "usb", "usb1"), record("b", "USB", "usb2"), record("c", "ipv4", "1"),
        record("d", "ipv6", "fe80::1"), record("e", "bonjour", "VZ._qolt._tcp")})
    list.GetPrinterList()->Add(r);
  // Nothing was loaded into this list, so the version to be written has to be set by hand.
  list.SetLoadedPrinterListVersion("3");
  const std::string all = (velmora::test::currentTestRoot() / "all.xml").string();
  ASSERT_TRUE(list.Save(all.c_str(), true));
  const std::string exported = (velmora::test::currentTestRoot() / "export.xml").string();
  ASSERT_TRUE(list.Save(exported.c_str(), false));

  CMngPrinterList back;
  ASSERT_EQ(back.Load(all.c_str()), 0);
  const std::vector<CBasePrinterInfo> read = back.GetPrinterList()->GetPrinterInfoList();
  ASSERT_EQ(read.size(), 5u);
  EXPECT_EQ(read[0].DisplayName(), nasty);
  EXPECT_EQ(read[0].LocationId(), 7u);
  EXPECT_EQ(read[3].NicIndex(), 3);
  EXPECT_EQ(read[4].PortName(), "VZ._qolt._tcp") << "a Bonjour name travels as host_name";
  EXPECT_EQ(back.GetLoadedPrinterListVersion(), "3");

  ASSERT_EQ(back.Load(exported.c_str()), 0);
  std::vector<std::string> types;
  for (const CBasePrinterInfo& r : back.GetPrinterList()->GetPrinterInfoList()) types.push_back(r.PortType());
  // The export leaves out "usb" and "ipv6" but keeps "USB", so its filter goes by the exact
  // spelling of the type.
  EXPECT_EQ(types, (std::vector<std::string>{"USB", "ipv4", "bonjour"}));
}

TEST_F(ListFile, TextsXmlCannotHoldAreMadeSafe) {
  // Invalid UTF-8 and a control character, as a printer might send them.
  CBasePrinterInfo r = record(std::string("bad \xC3 name \x01 end"), "ipv4", "1");
  // Neither byte can occur in UTF-8. Each is replaced by its own U+FFFD, so two bytes come back as
  // two replacement characters of three bytes each.
  r.SetSerialNo("\xFF\xFE");
  list.GetPrinterList()->Add(r);
  const std::string path = (velmora::test::currentTestRoot() / "safe.xml").string();
  ASSERT_TRUE(list.Save(path.c_str(), true));
  CMngPrinterList back;
  ASSERT_EQ(back.Load(path.c_str()), 0);
  const CBasePrinterInfo read = back.GetPrinterList()->GetPrinterInfoList().at(0);
  // \xC3 opens a two-byte sequence but a space follows, and XML 1.0 does not allow the character
  // \x01. Each becomes one U+FFFD and the text around them is kept.
  EXPECT_EQ(read.DisplayName(), "bad \xEF\xBF\xBD name \xEF\xBF\xBD end");
  EXPECT_EQ(read.SerialNo(), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST_F(ListFile, NonSupportedModelsAreAppendedAndFilteredOut) {
  std::vector<std::string> models{"kept"};
  EXPECT_TRUE(list.LoadNonSupportedModelFile(
      Write("<printer_model_list><model_name>A</model_name><model_name>B</model_name>"
            "<model_name>VZ-P9500</model_name></printer_model_list>")
          .c_str(),
      models));
  EXPECT_EQ(models, (std::vector<std::string>{"kept", "A", "B", "VZ-P9500"}));
  // A file without any model_name is reported as a failure and leaves the four models as they
  // were.
  EXPECT_FALSE(list.LoadNonSupportedModelFile(Write("<printer_model_list/>").c_str(), models));
  EXPECT_EQ(models.size(), 4u);

  CBasePrinterInfo other = record("o", "ipv4", "2");
  other.SetModelName("VZ-P7500");
  list.GetPrinterList()->Add(other);
  CBasePrinterInfo unsupported = record("u", "ipv4", "1");
  list.GetPrinterList()->Add(unsupported);
  // The record named "u" keeps the default model from record(), which is the last entry in models,
  // so it is removed and only the other printer stays.
  EXPECT_EQ(list.FilterPrinterListByNonSupportedModelList(models), 0);
  ASSERT_EQ(Records().size(), 1u);
  EXPECT_EQ(Records()[0].ModelName(), "VZ-P7500");
}

TEST_F(ListFile, ASaveKilledHalfWayLeavesTheOldOrTheNewFile) {
  if (velmora::test::kUnderThreadSanitizer)
    GTEST_SKIP() << "fork from a threaded process under ThreadSanitizer";
  const std::string path = (velmora::test::currentTestRoot() / "killed.xml").string();
  for (int i = 0; i < 40; ++i) {
    CBasePrinterInfo r = record("printer " + std::to_string(i), "ipv4", "10.0.0." + std::to_string(i));
    list.GetPrinterList()->Add(r);
  }
  // A complete file has to exist before the first child starts, since a kill may come before that
  // child has finished a single save.
  ASSERT_TRUE(list.Save(path.c_str(), true));
  // The three delays let the kill fall at different points of the repeated saves.
  for (int delayMs : {5, 20, 60}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Each save writes the same 40 records, so the old and the new file look alike, and a partly
      // written one would show as a failed load or a smaller count.
      for (int i = 0; i < 10000; ++i) list.Save(path.c_str(), true);  // until killed
      // Leaves without running the test framework's teardown or exit handlers, which belong to the
      // parent.
      _exit(0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    kill(child, SIGKILL);
    int status = 0;
    // Waits until the child is gone, so nothing is still writing when the file is loaded.
    waitpid(child, &status, 0);
    CMngPrinterList back;
    EXPECT_EQ(back.Load(path.c_str()), 0) << "killed after " << delayMs << " ms";
    EXPECT_EQ(back.GetPrinterList()->GetListSize(), 40u);
  }
}

}  // namespace
}  // namespace velmora::mngprinterlistmodel::test
