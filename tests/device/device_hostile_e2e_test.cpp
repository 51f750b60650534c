// Hostile "device" answers through the real transport: missing elements, texts and lists beyond
// the plug-in's bounds, claimed data sizes that do not hold. Each ends in a result code with
// nothing handed out (and, under AddressSanitizer, nothing read out of bounds or leaked).

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "device_plugin.h"
#include "simulator/service_registry.h"

namespace velmora::device::test {

using velmora::qoltwire::Node;
using velmora::simulator::ServiceAnswer;

namespace {

using Answer = std::function<void(ServiceAnswer&)>;
using Call = std::function<unsigned(const velmora::DeviceQueryBinding&, const tagPipsConfig*)>;

// One step above the simulator's default priority, so that the scripted handlers stand apart from
// those registered at the default. TearDown passes the same value to remove, which ties the
// removal to what SetUp added.
constexpr int kOverride = velmora::simulator::kDefaultPriority + 1;
constexpr const char* kOperations[] = {"GetConfiguration", "GetCapability", "GetStatus", "ReceiveData"};

// What the test's handlers answer, by operation; every registration points here.
std::map<std::string, Answer>& scripted() {
  // The registered handlers look their answer up here at request time, so a test can change an
  // answer without registering again and no handler holds a pointer into the fixture. The map has
  // no lock: change it only between plug-in calls.
  static std::map<std::string, Answer> answers;
  return answers;
}

// Each test gets one printer on loopback whose "device" section is empty, so what the plug-in
// reads comes from the scripted answers. The handlers go in before the printer starts, and the
// configuration is taken from the printer once it runs.
class HostileAnswers : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* op : kOperations) {
      velmora::simulator::ServiceRegistry::instance().add(
          "device", op,
          [op = std::string(op)](const velmora::simulator::ServiceRequest&,
                                 velmora::simulator::ServiceContext&, ServiceAnswer& a) {
            // An operation without a script leaves the answer as it came, which the plug-in sees
            // as a reply without the elements it wants, not as an error.
            if (auto it = scripted().find(op); it != scripted().end()) it->second(a);
          },
          kOverride);
    }
    velmora::simulator::PrinterProfile profile;
    profile.name = "hostile";
    profile.address = "127.0.0.11";
    profile.services = {{"device", nlohmann::json::object()}};
    printer = std::make_unique<velmora::simulator::SimulatedPrinter>(profile);
    printer->start();
    config = configFor(*printer);
    plugin.load();
  }
  void TearDown() override {
    // The printer goes first, so that it is no longer there to serve a request while its handlers
    // and their answers are taken away.
    printer.reset();
    for (const char* op : kOperations)
      velmora::simulator::ServiceRegistry::instance().remove("device", op, kOverride);
    // The map is static and outlives the fixture; an answer left in it would reach the next test.
    scripted().clear();
  }

  std::unique_ptr<velmora::simulator::SimulatedPrinter> printer;
  tagPipsConfig config{};
  DevicePlugin plugin;
};

const std::string kLong(70 * 1024, 'L');
// One byte less than the bound, because the terminator counts: this text fills the buffer of
// location() exactly.
const std::string kLongest(PD_MAX_TEXT_BYTES - 1, 'M');

// The handler runs long after this call returns, so it keeps its own copy of the pairs. With an
// empty list it adds nothing, which is how the table makes an element absent.
Answer adds(std::vector<std::pair<std::string, std::string>> values) {
  return [values](ServiceAnswer& a) {
    for (const auto& [name, value] : values) a.add(name, value);
  };
}

// Every entry carries the same address. The case with exactly PD_MAX_MAC_ADDRESSES entries expects
// success, so repeated addresses count towards the bound but are no reason for a refusal.
Answer macs(size_t count, const std::string& address, const std::string& interface = "wired") {
  return [=](ServiceAnswer& a) {
    for (size_t i = 0; i < count; ++i) {
      Node mac("qolt:mac_address", address);
      mac.attributes.emplace_back("interface", interface);
      a.params.push_back(mac);
    }
  };
}

// One list element with the children s0, s1 and so on; the bound is on the children, not on the
// number of lists.
Answer services(size_t count) {
  return [count](ServiceAnswer& a) {
    Node list("qolt:supported_services", "");
    for (size_t i = 0; i < count; ++i) list.children.emplace_back("qolt:service", "s" + std::to_string(i));
    a.params.push_back(list);
  };
}

Answer data(std::string bytes, std::string claimed) {
  return [bytes = std::move(bytes), claimed = std::move(claimed)](ServiceAnswer& a) {
    a.appData = bytes;
    // An empty claim leaves the size element out altogether. It does not send an empty one, which
    // would be a different case.
    if (!claimed.empty()) a.add("qolt:datasize", claimed);
  };
}

unsigned location(const velmora::DeviceQueryBinding& p, const tagPipsConfig* c) {
  std::vector<char> buffer(PD_MAX_TEXT_BYTES, 'x');
  unsigned length = unsigned(buffer.size());
  const unsigned r = p.PDGetDeviceLocation(c, buffer.data(), &length);
  // 999 is a code that no case expects, so a broken promise shows up as a wrong result. The length
  // must count the terminator: for kLongest, strlen gives PD_MAX_TEXT_BYTES - 1 and the length
  // must be PD_MAX_TEXT_BYTES.
  if (r == 0 && length != std::strlen(buffer.data()) + 1) return 999;
  return r;
}

unsigned model(const velmora::DeviceQueryBinding& p, const tagPipsConfig* c) {
  char buffer[256];
  unsigned length = sizeof(buffer);
  return p.PDGetCapabilityInfo(c, PD_CAPABILITY_MODEL_NAME, buffer, &length);
}

unsigned zone(const velmora::DeviceQueryBinding& p, const tagPipsConfig* c) {
  int value = 0;
  return p.PDGetTimeZone(c, &value);
}

unsigned adjust(const velmora::DeviceQueryBinding& p, const tagPipsConfig* c) {
  unsigned value = 0;
  return p.PDGetAdjustCalibration(c, &value);
}

unsigned deviceId(const velmora::DeviceQueryBinding& p, const tagPipsConfig* c) {
  std::vector<char> buffer(1024);
  return p.PDGetDeviceId(c, buffer.data(), unsigned(buffer.size()), 0);
}

unsigned macList(const velmora::DeviceQueryBinding& p, const tagPipsConfig* c) {
  tagPDMacAddressInfo* list = nullptr;
  unsigned count = 0;
  const unsigned r = p.PDGetMacAddress(c, &list, &count);
  // After a failure the caller has nothing to release, so a list or a count left behind is turned
  // into 999.
  if (r != 0 && (list || count)) return 999;
  // On success the list belongs to the caller until it goes back through the plug-in's own
  // release, with the count from the same call.
  if (r == 0) p.PDReleaseMacAddress(list, count);
  return r;
}

unsigned serviceList(const velmora::DeviceQueryBinding& p, const tagPipsConfig* c) {
  SUPPORT_SERVICE record{};
  const unsigned r = p.PDQuerySupportService(c, &record);
  if (r != 0 && (record.ppService || record.num)) return 999;
  if (r == 0) p.PDReleaseSupportService(&record);
  return r;
}

unsigned statuses(const velmora::DeviceQueryBinding& p, const tagPipsConfig* c) {
  // The flags go in as the question and come out as the answer, so a failure must clear them too.
  // In the overlong EPD case a good EID address comes first, and that half must not be handed out
  // either.
  unsigned long long flags = PD_STATUS_EID_URL | PD_STATUS_EPD_URL;
  tagPipsIString* list = nullptr;
  unsigned count = 0;
  const unsigned r = p.PDGetStatuses(c, &flags, &list, &count);
  if (r != 0 && (list || count || flags)) return 999;
  if (r == 0) p.PDReleaseIString(list, count);
  return r;
}

unsigned receive(const velmora::DeviceQueryBinding& p, const tagPipsConfig* c) {
  // Far more room than the ten bytes most cases send, so a refusal there comes from the claimed
  // size and not from the caller's buffer.
  std::vector<unsigned char> buffer(1024);
  unsigned length = unsigned(buffer.size());
  return p.PDReceiveData(c, PD_DATA_EID_TEXT, buffer.data(), &length, 0);
}

// The operation must be one of kOperations and the one that the call sends; otherwise the scripted
// answer is never used.
struct HostileCase {
  const char* label;
  const char* operation;
  Answer answer;
  Call call;
  unsigned expected;
};

}  // namespace

TEST_F(HostileAnswers, EndInResultCodes) {
  const unsigned absent = PIPS_ERR_NOT_FOUND, invalid = PIPS_ERR_INVALID_RESPONSE;
  // The numbers sit on the edges: 1441 is one more than the 1440 minutes of a day, 4294967296 is
  // 2^32 and no longer fits 32 bits, and 4294967295 is the largest 32-bit size, claimed for ten
  // bytes. The MAC list is tried at its bound and one above it.
  const std::vector<HostileCase> cases = {
      {"location absent", "GetConfiguration", adds({}), location, absent},
      {"location beyond the text bound", "GetConfiguration", adds({{"qolt:location", kLong}}), location,
       invalid},
      {"location at the text bound", "GetConfiguration", adds({{"qolt:location", kLongest}}), location, 0},
      {"model absent", "GetCapability", adds({}), model, absent},
      {"zone not a number", "GetConfiguration", adds({{"qolt:timezone", "east"}}), zone, invalid},
      {"zone beyond a day", "GetConfiguration", adds({{"qolt:timezone", "1441"}}), zone, invalid},
      {"adjust negative", "GetConfiguration", adds({{"vzq:calibration_adjust", "-1"}}), adjust, invalid},
      {"adjust too large", "GetConfiguration", adds({{"vzq:calibration_adjust", "4294967296"}}), adjust,
       invalid},
      {"device id beyond the bound", "GetConfiguration", adds({{"qolt:device_id", kLong}}), deviceId,
       invalid},
      {"no MAC address", "GetConfiguration", adds({}), macList, absent},
      {"too many MAC addresses", "GetConfiguration", macs(PD_MAX_MAC_ADDRESSES + 1, "02:00:5e:00:00:09"),
       macList, invalid},
      {"empty MAC address", "GetConfiguration", macs(2, ""), macList, invalid},
      {"interface beyond the bound", "GetConfiguration", macs(1, "02:00:5e:00:00:09", kLong), macList,
       invalid},
      {"most MAC addresses", "GetConfiguration", macs(PD_MAX_MAC_ADDRESSES, "02:00:5e:00:00:09"), macList, 0},
      {"no services", "GetCapability", adds({}), serviceList, absent},
      {"too many services", "GetCapability", services(PD_MAX_SERVICES + 1), serviceList, invalid},
      {"EID address beyond the bound", "GetStatus",
       adds({{"vzq:eid_url", "http://a/"}, {"vzq:epd_url", kLong}}), statuses, invalid},
      {"claimed size beyond the data", "ReceiveData", data("0123456789", "4294967295"), receive, invalid},
      {"claimed size below the data", "ReceiveData", data("0123456789", "3"), receive, invalid},
      // The command layer refuses the answer as soon as the claimed size does not read.
      {"claimed size not a number", "ReceiveData", data("0123456789", "ten"), receive, invalid},
      {"data without a claimed size", "ReceiveData", data("0123456789", ""), receive, 0},
      {"data beyond the data bound", "ReceiveData", data(std::string(PD_MAX_DATA_BYTES + 1, 'd'), ""),
       receive, invalid},
      {"NG without detail", "GetConfiguration", [](ServiceAnswer& a) { a.ng(""); }, location,
       PIPS_ERR_NG_NO_DETAIL},
  };
  for (const HostileCase& t : cases) {
    SCOPED_TRACE(t.label);
    scripted().clear();
    scripted()[t.operation] = t.answer;
    // One plug-in, configuration and printer serve the whole table, so each case also shows that
    // the refusals before it left them usable.
    EXPECT_EQ(t.call(plugin, &config), t.expected);
  }
}

TEST_F(HostileAnswers, BrokenAnswersOnTheWire) {
  const std::vector<std::pair<velmora::simulator::FaultKind, unsigned>> faults = {
      {velmora::simulator::FaultKind::Malformed, PIPS_ERR_INVALID_RESPONSE},
      {velmora::simulator::FaultKind::Drop, PIPS_ERR_TRANSPORT_5},
  };
  for (const auto& [kind, expected] : faults) {
    velmora::simulator::Fault fault;
    fault.kind = kind;
    // The fault is used up by one request: macList meets it, and statuses then gets an ordinary
    // answer. As nothing is scripted here, that answer is empty, hence PIPS_ERR_NOT_FOUND and not
    // another transport error.
    fault.count = 1;
    printer->injectFault(fault);
    EXPECT_EQ(macList(plugin, &config), expected);
    EXPECT_EQ(statuses(plugin, &config), unsigned(PIPS_ERR_NOT_FOUND));  // the next request is answered
  }
}

}  // namespace velmora::device::test
