// Every export of the device-query plug-in through the real transport to the simulated sample
// fleet: texts under the length protocol, lists and their release, EID/EPD, named data, one simple
// command, and the failures a caller must tell apart.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "device_plugin.h"

namespace velmora::device::test {

namespace {

// GoogleTest builds the fixture anew for each test, so a stopped printer, an injected fault or a
// changed profile stays within the test that made it. Printers are addressed by their name in the
// sample fleet.
class DeviceQueries : public ::testing::Test {
 protected:
  void SetUp() override {
    fleet.start(velmora::simulator::sampleFleet());
    plugin.load();
  }

  velmora::simulator::SimulatedPrinter& printer(const char* name) { return fleet.printer(name); }
  tagPipsConfig config(const char* name) { return configFor(printer(name)); }

  // Edits the "device" section of a printer that is already running; requests made afterwards see
  // the change, with no restart and no new configuration.
  void setDevice(const char* name, const std::function<void(nlohmann::json&)>& change) {
    printer(name).update([&](velmora::simulator::PrinterProfile& p) { change(p.services["device"]); });
  }

  // The services of a printer joined with ",", or the result code as "#<code>".
  std::string services(const char* name) {
    // Putting the names or the code into one string lets a test compare success and failure alike.
    // A code is marked with "#", so it cannot pass for a service name such as "print".
    const tagPipsConfig c = config(name);
    SUPPORT_SERVICE record{};
    const unsigned r = plugin.PDQuerySupportService(&c, &record);
    if (r != 0) return "#" + std::to_string(r);
    std::string joined;
    // The names are copied out here because the release below ends the life of the strings in the
    // record.
    for (uint32_t i = 0; i < record.num; ++i) joined += (i ? "," : "") + std::string(record.ppService[i]);
    plugin.PDReleaseSupportService(&record);
    EXPECT_EQ(record.ppService, nullptr);
    // The unary plus makes a plain value of the field. EXPECT_EQ takes its arguments by reference,
    // and this way it does not bind to the record's member itself.
    EXPECT_EQ(+record.num, 0u);
    return joined;
  }

  // Members are destroyed in reverse order, so the plug-in declared below goes away while the
  // printers still exist.
  velmora::simulator::Fleet fleet;
  DevicePlugin plugin;
};

using TextQuery =
    std::function<unsigned(const velmora::DeviceQueryBinding&, const tagPipsConfig*, char*, unsigned*)>;

// The query wraps one export in a common signature, so that PDGetCapabilityInfo, which also takes
// a kind, runs through the same loop as the others.
struct TextCase {
  const char* label;
  TextQuery query;
  const char* printer;
  std::string expected;
};

}  // namespace

TEST_F(DeviceQueries, TextsFollowTheLengthProtocol) {
  const std::vector<TextCase> cases = {
      {"firmware", [](auto& p, auto* c, char* b, unsigned* l) { return p.PDGetFirmVersion(c, b, l); },
       "sim-lab-1", "1.02.0"},
      {"location", [](auto& p, auto* c, char* b, unsigned* l) { return p.PDGetDeviceLocation(c, b, l); },
       "sim-lab-3", "Print room 3, second floor, beside the plotter bay"},
      {"model", [](auto& p, auto* c, char* b, unsigned* l) { return p.PDGetCapabilityInfo(c, 1, b, l); },
       "sim-lab-2", "VZ-P7500"},
  };
  for (const TextCase& t : cases) {
    SCOPED_TRACE(t.label);
    const tagPipsConfig c = config(t.printer);
    // The size counts the terminator: "1.02.0" has 6 characters and needs 7 bytes, so the first
    // call below offers 6.
    const unsigned needed = unsigned(t.expected.size() + 1);

    // One byte short: 9, the size needed, and the buffer untouched.
    std::vector<char> buffer(needed - 1, 'x');
    unsigned length = needed - 1;
    ASSERT_EQ(t.query(plugin, &c, buffer.data(), &length), unsigned(PIPS_ERR_BUFFER_TOO_SMALL));
    EXPECT_EQ(length, needed);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string(needed - 1, 'x'));

    // The size asked for: the whole text.
    buffer.assign(needed, 'x');
    // The length goes in just as the failed call left it, so this checks the two steps as a caller
    // would chain them: ask, allocate, ask again.
    ASSERT_EQ(t.query(plugin, &c, buffer.data(), &length), 0u);
    EXPECT_EQ(std::string(buffer.data()), t.expected);
    EXPECT_EQ(length, needed);
  }

  // The location longer than 32 bytes: the first call with 33 bytes asks for more.
  const tagPipsConfig c = config("sim-lab-3");
  // Room for 32 characters and the terminator. The location of sim-lab-3 has 50 characters and so
  // needs 51 bytes.
  char small[33] = {};
  unsigned length = sizeof(small);
  EXPECT_EQ(plugin.PDGetDeviceLocation(&c, small, &length), unsigned(PIPS_ERR_BUFFER_TOO_SMALL));
  EXPECT_GT(length, 33u);
  char fits[33] = {};
  // The call before left the needed size in the length. It has to be set back to the real size of
  // the buffer, or the plug-in would be told of room that is not there.
  length = sizeof(fits);
  const tagPipsConfig shortLocation = config("sim-lab-4");
  ASSERT_EQ(plugin.PDGetDeviceLocation(&shortLocation, fits, &length), 0u);
  EXPECT_STREQ(fits, "Print room 3");

  // Only kind 1 (the model name) is a capability text.
  EXPECT_EQ(plugin.PDGetCapabilityInfo(&c, 2, fits, &length), unsigned(PIPS_ERR_PARAMETER));
}

TEST_F(DeviceQueries, ValuesOfTheSampleFleet) {
  struct Expected {
    const char* printer;
    int timeZone;
    unsigned adjust;
    std::string deviceId;
  };
  // The zones cover a positive, a negative and a zero offset, so a lost sign or a zero taken for
  // "absent" would show.
  const std::vector<Expected> fleetValues = {
      {"sim-lab-1", 60, 2, "MFG:Velmora;CMD:QOLT,VRMP;MDL:VZ-P9500;CLS:PRINTER;SN:SIM00000001;SOJ:VRMP;"},
      {"sim-lab-2", -300, 0, "MFG:Velmora;CMD:QOLT;MDL:VZ-P7500;CLS:PRINTER;SN:SIM00000002;"},
      {"sim-lab-5", 0, 5, "MFG:Velmora;CMD:QOLT;MDL:VZ-P7500;CLS:PRINTER;SN:SIM00000005;"},
  };
  for (const Expected& e : fleetValues) {
    SCOPED_TRACE(e.printer);
    const tagPipsConfig c = config(e.printer);
    // 777 is not expected for any printer. A call that returned 0 without writing its result would
    // be caught even where the right value is 0, as for the zone of sim-lab-5.
    int zone = 777;
    ASSERT_EQ(plugin.PDGetTimeZone(&c, &zone), 0u);
    EXPECT_EQ(zone, e.timeZone);
    unsigned adjust = 777;
    ASSERT_EQ(plugin.PDGetAdjustCalibration(&c, &adjust), 0u);
    EXPECT_EQ(adjust, e.adjust);

    std::vector<char> id(1024, 'x');
    // The size goes in by value here, so unlike the text queries this one cannot report how much
    // room it needs; the caller has to bring enough.
    ASSERT_EQ(plugin.PDGetDeviceId(&c, id.data(), unsigned(id.size()), 0), 0u);
    EXPECT_EQ(std::string(id.data()), e.deviceId);
    // The id with its terminator does not fit one byte short.
    EXPECT_EQ(plugin.PDGetDeviceId(&c, id.data(), unsigned(e.deviceId.size()), 0),
              unsigned(PIPS_ERR_BUFFER_TOO_SMALL));
  }
}

TEST_F(DeviceQueries, MacAddressesInThePrintersOrder) {
  const tagPipsConfig two = config("sim-lab-1");
  tagPDMacAddressInfo* list = nullptr;
  unsigned count = 0;
  ASSERT_EQ(plugin.PDGetMacAddress(&two, &list, &count), 0u);
  // An assertion and not an expectation, since the lines below index the list. They compare by
  // position, so the order of the addresses is part of what is checked.
  ASSERT_EQ(count, 2u);
  EXPECT_STREQ(list[0].pInterface, "wired");
  EXPECT_STREQ(list[0].pMacAddress, "02:00:5e:00:00:02");
  EXPECT_STREQ(list[1].pInterface, "wireless");
  EXPECT_STREQ(list[1].pMacAddress, "02:00:5e:00:10:02");
  plugin.PDReleaseMacAddress(list, count);

  // A printer whose profile gives one address.
  const tagPipsConfig one = config("sim-lab-4");
  // The variables still hold the list released above. They are pure results: the call must set
  // both afresh and neither read nor release what was in them.
  ASSERT_EQ(plugin.PDGetMacAddress(&one, &list, &count), 0u);
  ASSERT_EQ(count, 1u);
  EXPECT_STREQ(list[0].pMacAddress, "02:00:5e:00:00:05");
  plugin.PDReleaseMacAddress(list, count);
}

// The plug-in passes the names on as they come: order and capitals are kept, as "Maintenance"
// shows. A missing "services" entry makes the simulator fall back on the profile, while an entry
// set to null gives no names at all and ends in PIPS_ERR_NOT_FOUND.
TEST_F(DeviceQueries, ServicesAreTheNamesThePrinterGives) {
  EXPECT_EQ(services("sim-lab-2"), "print,media,maintenance,device,joblog");
  setDevice("sim-lab-3", [](nlohmann::json& d) { d.erase("services"); });
  EXPECT_EQ(services("sim-lab-3"), "device,maintenance,print");  // from the profile's services
  setDevice("sim-lab-4", [](nlohmann::json& d) { d["services"] = {"Maintenance", "media"}; });
  EXPECT_EQ(services("sim-lab-4"), "Maintenance,media");
  // A single name after a longer list: neither a separator nor a name from the answer before may
  // remain.
  setDevice("sim-lab-4", [](nlohmann::json& d) { d["services"] = {"print"}; });
  EXPECT_EQ(services("sim-lab-4"), "print");
  setDevice("sim-lab-4", [](nlohmann::json& d) { d["services"] = nullptr; });
  EXPECT_EQ(services("sim-lab-4"), "#" + std::to_string(PIPS_ERR_NOT_FOUND));
}

TEST_F(DeviceQueries, EidAndEpdAddressesByFlag) {
  // The flags are what the caller asks for, and answered is what the same variable holds after the
  // call.
  struct Case {
    const char* printer;
    unsigned long long flags;
    unsigned result;
    unsigned long long answered;
    std::vector<std::string> texts;
  };
  // A partial answer is a success: sim-lab-5 is asked for 0x30, holds only the EID address and
  // answers 0x10 with one text. Only a printer with neither address, like sim-lab-3, gives
  // PIPS_ERR_NOT_FOUND.
  const std::vector<Case> cases = {
      {"sim-lab-1", 0x30, 0, 0x30, {"http://127.0.0.2/eid/status.html", "http://127.0.0.2/epd/index.html"}},
      {"sim-lab-1", 0x20, 0, 0x20, {"http://127.0.0.2/epd/index.html"}},
      {"sim-lab-5", 0x30, 0, 0x10, {"http://127.0.0.6/eid/"}},
      {"sim-lab-3", 0x30, PIPS_ERR_NOT_FOUND, 0, {}},
      {"sim-lab-1", 0x1, PIPS_ERR_PARAMETER, 0, {}},  // no flag this plug-in knows
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(std::string(t.printer) + " " + std::to_string(t.flags));
    // Several cases use the same printer, so its record is emptied first; the check for "nothing
    // sent" below then counts this call alone.
    printer(t.printer).clearReceived();
    const tagPipsConfig c = config(t.printer);
    unsigned long long flags = t.flags;
    // A pointer that is not null and a count of 77 make it visible that the call clears both on
    // failure. The pointer is only a mark and must never be followed, which is why the result and
    // the count are asserted before the list is read.
    tagPipsIString* list = reinterpret_cast<tagPipsIString*>(1);
    unsigned count = 77;
    ASSERT_EQ(plugin.PDGetStatuses(&c, &flags, &list, &count), t.result);
    EXPECT_EQ(flags, t.answered);
    ASSERT_EQ(count, t.texts.size());
    for (size_t i = 0; i < t.texts.size(); ++i) EXPECT_EQ(list[i].pText, t.texts[i]);
    if (t.result == 0) {
      // The bits of the first entry must all lie within those answered: 0x10 & 0x30 gives 0x10
      // again, whereas a flag outside the answer would lose bits and differ.
      EXPECT_EQ(list[0].flag & t.answered, list[0].flag);
      plugin.PDReleaseIString(list, count);
    } else {
      EXPECT_EQ(list, nullptr);
    }
    if (t.result == PIPS_ERR_PARAMETER) {
      // A question without a known flag is refused by the plug-in itself, before anything goes to
      // the printer.
      EXPECT_EQ(printer(t.printer).received().size(), 0u);
    }
  }
}

TEST_F(DeviceQueries, NamedDataUnderTheLengthProtocol) {
  const tagPipsConfig c = config("sim-lab-1");
  const std::string eid = "Ink supply contract VZ-CARE 24, renewal due 2027-03";
  std::vector<unsigned char> buffer(1024, 0);
  unsigned length = unsigned(buffer.size());
  ASSERT_EQ(plugin.PDReceiveData(&c, PD_DATA_EID_TEXT, buffer.data(), &length, 0), 0u);
  // Data has no terminator, so the text is cut out by the returned length and the sizes below
  // carry no "+ 1" as they do for texts.
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + length), eid);

  // What the printer was asked: a resource transfer naming the data.
  bool asked = false;
  for (const velmora::simulator::ReceivedCommand& r : printer("sim-lab-1").received())
    if (r.command.operation == "ReceiveData") asked = r.command.value("qolt:format") == PD_DATA_EID_TEXT;
  EXPECT_TRUE(asked);
  // The transfer must be closed exactly once. This is checked before the next calls, which open
  // transfers of their own.
  EXPECT_EQ(printer("sim-lab-1").receivedCount("device", "EndResource"), 1u);

  // One byte short: 9 with the size; then exactly that size.
  length = unsigned(eid.size() - 1);
  ASSERT_EQ(plugin.PDReceiveData(&c, PD_DATA_EID_TEXT, buffer.data(), &length, 0),
            unsigned(PIPS_ERR_BUFFER_TOO_SMALL));
  // The text has 51 bytes: the call went in with 50 and came back with 51, which the next call
  // passes on unchanged.
  EXPECT_EQ(length, eid.size());
  ASSERT_EQ(plugin.PDReceiveData(&c, PD_DATA_EID_TEXT, buffer.data(), &length, 0), 0u);
  EXPECT_EQ(length, eid.size());

  // The length now holds 51, the size of the last text, and must again say what the buffer really
  // offers.
  length = unsigned(buffer.size());
  ASSERT_EQ(plugin.PDReceiveData(&c, PD_DATA_EPD_TEXT, buffer.data(), &length, 0), 0u);
  // The buffer still holds the tail of the longer EID text, so only the returned length marks
  // where these 14 bytes end.
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + length), "Energy class B");

  // A name the printer does not hold; names and kinds that are never sent.
  const tagPipsConfig noEpd = config("sim-lab-2");
  length = unsigned(buffer.size());
  // This name is well formed, so it is sent and the printer turns it down with an NG code. The
  // names below get PIPS_ERR_PARAMETER, the plug-in's own refusal.
  EXPECT_EQ(plugin.PDReceiveData(&noEpd, PD_DATA_EPD_TEXT, buffer.data(), &length, 0),
            unsigned(PIPS_ERR_NG_PARAMETER));
  // Emptied here so that the final count covers just the refused names and the refused last
  // argument.
  printer("sim-lab-1").clearReceived();
  for (const char* name : {"", "../eid_text", "eid text", "eid_text\n"})
    EXPECT_EQ(plugin.PDReceiveData(&c, name, buffer.data(), &length, 0), unsigned(PIPS_ERR_PARAMETER))
        << name;
  EXPECT_EQ(plugin.PDReceiveData(&c, PD_DATA_EID_TEXT, buffer.data(), &length, 1),
            unsigned(PIPS_ERR_PARAMETER));
  EXPECT_EQ(printer("sim-lab-1").received().size(), 0u);
}

TEST_F(DeviceQueries, SimpleCommunicationAnswersHowThePrinterAnswered) {
  const tagPipsConfig c = config("sim-lab-1");
  EXPECT_EQ(plugin.PDSimpleCommunication(&c, "device", "GetStatus", 0, nullptr, nullptr), 0u);
  EXPECT_EQ(plugin.PDSimpleCommunication(&c, "print", "GetCapability", 0, "qolt:format", "papersize"), 0u);
  const tagPipsConfig withoutMedia = config("sim-lab-3");
  // The request is sent, and the printer answers that it does not offer the service. That is why
  // sim-lab-3 has one received command at the end.
  EXPECT_EQ(plugin.PDSimpleCommunication(&withoutMedia, "media", "GetStatus", 0, nullptr, nullptr),
            unsigned(PIPS_ERR_NG_NOT_SUPPORTED));
  EXPECT_EQ(plugin.PDSimpleCommunication(&c, "device", "Teleport", 0, nullptr, nullptr),
            unsigned(PIPS_ERR_PARAMETER));
  EXPECT_EQ(plugin.PDSimpleCommunication(&c, nullptr, "GetStatus", 0, nullptr, nullptr),
            unsigned(PIPS_ERR_PARAMETER));
  const std::vector<velmora::simulator::ReceivedCommand> received = printer("sim-lab-1").received();
  // Four calls were made with this printer's configuration, but the unknown operation and the null
  // service stopped in the plug-in, so only two commands arrived. The second must carry the name
  // and value given to the call.
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[1].command.value("qolt:format"), "papersize");
  EXPECT_EQ(printer("sim-lab-3").received().size(), 1u);
}

TEST_F(DeviceQueries, MissingArgumentsAndUnreachablePrinters) {
  const tagPipsConfig c = config("sim-lab-1");
  char text[64];
  unsigned length = sizeof(text);
  unsigned value = 0;
  int zone = 0;
  tagPDMacAddressInfo* list = nullptr;
  unsigned count = 0;
  SUPPORT_SERVICE record{};
  // Each entry leaves out one argument, or gives a size of 0 for the device id. The calls are only
  // stored here and run in the loop below, after the printer's record has been emptied; they share
  // the result variables, which is fine as each is refused.
  const std::vector<std::pair<const char*, std::function<unsigned()>>> missing = {
      {"firmware", [&] { return plugin.PDGetFirmVersion(&c, nullptr, &length); }},
      {"location", [&] { return plugin.PDGetDeviceLocation(&c, text, nullptr); }},
      {"model", [&] { return plugin.PDGetCapabilityInfo(nullptr, 1, text, &length); }},
      {"zone", [&] { return plugin.PDGetTimeZone(&c, nullptr); }},
      {"adjust", [&] { return plugin.PDGetAdjustCalibration(nullptr, &value); }},
      {"mac", [&] { return plugin.PDGetMacAddress(&c, nullptr, &count); }},
      {"services", [&] { return plugin.PDQuerySupportService(&c, nullptr); }},
      {"device id", [&] { return plugin.PDGetDeviceId(&c, text, 0, 0); }},
      {"data", [&] { return plugin.PDReceiveData(&c, PD_DATA_EID_TEXT, nullptr, &length, 0); }},
  };
  printer("sim-lab-1").clearReceived();
  for (const auto& [label, call] : missing) EXPECT_EQ(call(), unsigned(PIPS_ERR_PARAMETER)) << label;
  // The arguments are judged before any traffic, so a faulty call costs the printer nothing.
  EXPECT_EQ(printer("sim-lab-1").received().size(), 0u);

  // A printer that is gone, and one that refuses the operation.
  printer("sim-lab-2").stop();
  const tagPipsConfig gone = config("sim-lab-2");
  // A printer that no longer listens gives a transport code, which a caller can tell from the NG
  // codes of a printer that answers but refuses.
  EXPECT_EQ(plugin.PDGetTimeZone(&gone, &zone), unsigned(PIPS_ERR_TRANSPORT_3));
  velmora::simulator::Fault ng;
  ng.kind = velmora::simulator::FaultKind::Ng;
  // The fault is limited to the "device" service and no count is set; it holds for both calls
  // below, each of which must turn the detail "Suspended" into its own result code.
  ng.service = "device";
  ng.detail = "Suspended";
  printer("sim-lab-1").injectFault(ng);
  EXPECT_EQ(plugin.PDGetMacAddress(&c, &list, &count), unsigned(PIPS_ERR_NG_SUSPENDED));
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(plugin.PDQuerySupportService(&c, &record), unsigned(PIPS_ERR_NG_SUSPENDED));
  // The record started out empty and must still be so: a refused call leaves nothing that would
  // need a release.
  EXPECT_EQ(record.ppService, nullptr);
}

}  // namespace velmora::device::test
