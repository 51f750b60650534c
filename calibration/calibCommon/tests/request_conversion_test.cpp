// A request read into a job's records, and a confirmed job's request to the monitor.
#include "calibCommon/request_conversion.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace velmora::calibcommon::test {
namespace {

// The number is read from the front of the text: leading blanks and a sign are accepted, and
// reading stops at the first character that is not a digit, so "12.5" gives 12 and "1e5" gives 1.
// Text with no leading digits gives 0 and not an error; having no value is kept for numbers
// outside 64 bits.
TEST(CalibrationRequest, NumbersReadAsThePlatformReadsThem) {
  const struct {
    const char* text;
    std::optional<int64_t> value;
  } cases[] = {
      {"42", 42},
      {" \t42", 42},
      {"+7", 7},
      {"-3", -3},
      {"12.5", 12},
      {"1e5", 1},
      {"", 0},
      {"x", 0},
      {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", std::nullopt},  // past 64 bits
      {"-9223372036854775809", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(requestInteger(c.text), c.value) << c.text;
  // The interface index has the narrower 32-bit range. Both ends are accepted, while 2147483648,
  // which a plain cast would turn into -2147483648, gives no value.
  EXPECT_EQ(requestNicIndex("-2147483648"), INT32_MIN);
  EXPECT_EQ(requestNicIndex("2147483647"), INT32_MAX);
  EXPECT_EQ(requestNicIndex("2147483648"), std::nullopt) << "no wrap into another interface";
}

// The port type decides which keys count, whatever else the request holds. The ipv4 row carries a
// locationid of 9 and still expects 0, and the usb row ignores its ipaddress and takes the fixed
// port name "USB". Letter case in the type does not matter, as "IPv6" shows.
TEST(CalibrationRequest, ThePortOfEachPortType) {
  const struct {
    const char* label;
    CProcessInfo::Dictionary request;
    CConnectInfo::PortType type;
    const char* portName;
    // A USB location keeps the low 32 bits: 4294967297 is 2^32 + 1 and gives 1. A number that does
    // not fit in 64 bits gives 0.
    uint32_t locationId;
    // Unlike the location id, an index that is too large is dropped and not cut: 4294967300 is
    // 2^32 + 4 and must give 0, not interface 4.
    int32_t nicIndex;
  } cases[] = {
      {"ipv4",
       {{"porttype", "ipv4"}, {"ipaddress", "10.0.0.2"}, {"locationid", "9"}},
       CConnectInfo::kPortTypeIPv4,
       "10.0.0.2",
       0,
       0},
      {"ipv6",
       {{"porttype", "IPv6"}, {"ipaddress", "fe80::1"}, {"nicindex", " 4"}},
       CConnectInfo::kPortTypeIPv6,
       "fe80::1",
       0,
       4},
      {"usb",
       {{"porttype", "usb"}, {"ipaddress", "10.0.0.2"}, {"locationid", "336592896"}},
       CConnectInfo::kPortTypeUSB,
       "USB",
       336592896,
       0},
      {"usb beyond 32 bits",
       {{"porttype", "usb"}, {"locationid", "4294967297"}},
       CConnectInfo::kPortTypeUSB,
       "USB",
       1,
       0},
      {"usb beyond 64 bits",
       {{"porttype", "usb"}, {"locationid", "99999999999999999999"}},
       CConnectInfo::kPortTypeUSB,
       "USB",
       0,
       0},
      {"ipv6 index beyond 32 bits",
       {{"porttype", "ipv6"}, {"ipaddress", "fe80::1"}, {"nicindex", "4294967300"}},
       CConnectInfo::kPortTypeIPv6,
       "fe80::1",
       0,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    CProcessInfo::Dictionary request = c.request;
    // Added to all rows, because the port option is read whatever the port type is.
    request["portoption"] = "opt";
    CConnectInfo connection;
    readConnection(CProcessInfo::processInfoWithDictionary(request), connection);
    EXPECT_EQ(connection.getPortType(), c.type);
    EXPECT_EQ(connection.getPortName(), c.portName);
    EXPECT_EQ(connection.getLocationID(), c.locationId);
    EXPECT_EQ(connection.getNicIndex(), c.nicIndex) << "an index never wraps into another interface";
    EXPECT_EQ(connection.getPortOption(), "opt");
  }
}

TEST(CalibrationRequest, AConfirmedJobsRequestCarriesWhatThePortTypeHas) {
  CCalibration* usb = CCalibration::calibration();
  usb->getConnectInfo().setPortType(CConnectInfo::kPortTypeUSB);
  // Location 0 counts as no location, so the request expected below has no "locationid" key.
  usb->getConnectInfo().setLocationID(0);
  usb->getConnectInfo().setPortName("USB0");
  usb->getPrinterInfo().setMediaName("Glossy");
  usb->getPrinterInfo().setMacAddresses({"00:11:22:33:44:55"});
  // The whole dictionary is compared, so a key too many fails as well. The unset display name,
  // media id and input bin leave their keys out, while "portoption" is sent even when empty. The
  // port name "USB0" does not appear for a USB port.
  EXPECT_EQ(monitorRequestOf(*usb), (CProcessInfo::Dictionary{{"porttype", "usb"},
                                                              {"portoption", ""},
                                                              {"printerid", "00:11:22:33:44:55"},
                                                              {"n", "Glossy"},
                                                              {"targetapp", "qelztkcm"}}));
  // The same job is asked again: the request is built from the records as they are at the call.
  usb->getConnectInfo().setLocationID(7);
  EXPECT_EQ(monitorRequestOf(*usb).at("locationid"), "7");
  calibctrl::releaseCalibration(usb);

  CCalibration* v6 = CCalibration::calibration();
  v6->getConnectInfo().setPortType(CConnectInfo::kPortTypeIPv6);
  v6->getConnectInfo().setPortName("fe80::1");
  v6->getConnectInfo().setNicIndex(4);
  v6->getConnectInfo().setPortOption("opt");
  v6->getPrinterInfo().setName("Studio");
  v6->getPrinterInfo().setMediaID("M7");
  v6->getPrinterInfo().setInputBin("roll_2");
  // "printerid" and "n" are present with empty values here, since neither a MAC address nor a
  // media name was set.
  EXPECT_EQ(monitorRequestOf(*v6), (CProcessInfo::Dictionary{{"displayname", "Studio"},
                                                             {"porttype", "ipv6"},
                                                             {"ipaddress", "fe80::1"},
                                                             {"nicindex", "4"},
                                                             {"portoption", "opt"},
                                                             {"m", "M7"},
                                                             {"b", "roll_2"},
                                                             {"printerid", ""},
                                                             {"n", ""},
                                                             {"targetapp", "qelztkcm"}}));
  // The record still holds index 4 after this change; the port type alone takes "nicindex" out of
  // the request.
  v6->getConnectInfo().setPortType(CConnectInfo::kPortTypeIPv4);
  EXPECT_EQ(monitorRequestOf(*v6).count("nicindex"), 0u);
  calibctrl::releaseCalibration(v6);
}

}  // namespace
}  // namespace velmora::calibcommon::test
