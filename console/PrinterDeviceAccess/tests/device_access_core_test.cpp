// The device-access core without a printer: the connection record, the map of plug-in codes, the
// binding rule (all names or no wrapper), the calibration-state rule and the media-id check.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "CommLibWrapper.h"
#include "CommonUtil/CommonUtil.h"
#include "Logger/test_logger.h"
#include "PrinterDeviceAccess/ConnectionController.h"
#include "PrinterDeviceAccess/PrinterDeviceAccess.h"
#include "PrinterDeviceAccess/PrinterDeviceAccessTrack.h"
#include "device_access_util.h"
#include "velmora/maintenance.h"

namespace velmora::printerdeviceaccess::test {
namespace {

using velmora::logger::test::fieldsOf;
using velmora::logger::test::messageOf;
using velmora::logger::test::ScopedTestLogger;

// Its address matters as well as its answer: the record test checks that this very pointer arrives
// in pfnCancelCheck.
int cancelNever(void*) { return 0; }

// A copy of a field of a packed record: comparisons take references, which cannot bind to a field
// that lies unaligned.
template <class T>
T field(T value) {
  return value;
}

// The device access with its wrappers in view.
class InspectedAccess : public CPrinterDeviceAccess {
 public:
  using CPrinterDeviceAccess::CPrinterDeviceAccess;
  // The bare address, for telling a kept wrapper from a replaced one.
  const void* print() const { return m_pPipsPrintWrapper; }
  // True only while all four wrapper pointers are null, so one wrapper left over from a failed
  // load makes it false.
  bool none() const {
    return !m_pPipsPrintWrapper && !m_pPipsDeviceWrapper && !m_pPipsMaintenanceWrapper &&
           !m_pPipsMediaWrapper;
  }
};

// The code of the first record whose message is exactly message, or -1.
long codeLogged(const ScopedTestLogger& log, const std::string& message) {
  // Later records with the same message do not change the answer. Field 7 of a record holds the
  // code as decimal text; std::stol throws if it is not a number.
  for (const std::string& record : log.records())
    if (messageOf(record) == message) return std::stol(fieldsOf(record)[7]);
  return -1;
}

// Each row passes the same port name, location and interface and varies only the type and option,
// so the type word is the one field whose expected value changes between rows.
TEST(ConnectionRecord, FilledFromThePrinterAddress) {
  ScopedTestLogger log;
  // Only its address is used, to recognise the cancel argument in the record.
  int argument = 0;
  // The 3 and 45 must come back in both retry pairs of the record. Filling a record needs no
  // connection controller, hence the null.
  const CPrinterDeviceAccess access(cancelNever, &argument, 3, 45, nullptr);
  struct Case {
    const char* type;
    const char* option;
    bool filled;
    uint32_t typeWord;
  };
  // The type word is the number of the port type plus the option read as a decimal: "256" with USB
  // gives 256 + 3 = 259, and "65536" with Bonjour gives 65536 + 6 = 0x10006. Type names match in
  // any letter case. A null, empty or non-numeric option adds nothing, while an unknown or null
  // type refuses the record.
  const std::vector<Case> cases = {
      {"USB", "256", true, 259}, {"usb", "256", true, 259}, {"uSb", nullptr, true, 3},
      {"ipv4", "", true, 1},     {"IPv6", "0", true, 2},    {"Bonjour", "65536", true, 0x10006},
      {"ipv4", "abc", true, 1},  {"serial", "1", false, 0}, {nullptr, "1", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type ? c.type : "null") + "/" + (c.option ? c.option : "null"));
    _tagPipsConfig config{};
    std::memset(&config, 0, sizeof config);
    ASSERT_EQ(access.CreatePipsConfig(config, "192.0.2.7", c.type, c.option, 0x14100000, 5), c.filled);
    // A refused record has no promised contents, so its fields are not compared.
    if (!c.filled) continue;
    EXPECT_EQ(field(config.portType), c.typeWord);
    EXPECT_STREQ(config.portName, "192.0.2.7");
    EXPECT_EQ(field(config.pfnCancelCheck), &cancelNever);
    EXPECT_EQ(field(config.pCancelCheckArg), &argument);
    EXPECT_EQ(field(config.locationId), 0x14100000u);
    EXPECT_EQ(field(config.nicIndex), 5u);
    EXPECT_EQ(field(config.retryCount), 3u);
    EXPECT_EQ(field(config.retryInterval), 45u);
    EXPECT_EQ(field(config.retryCount2), 3u);
    EXPECT_EQ(field(config.retryInterval2), 45u);
    EXPECT_EQ(field(config.extNum), 0u);
    EXPECT_EQ(field(config.pExt), nullptr);
  }
  // A number that cannot be read is logged but does not refuse the record: the "abc" row is still
  // filled, with type word 1.
  EXPECT_TRUE(log.logged("CommonUtil::string10_to_uint32() failed."));
  EXPECT_TRUE(log.logged("porttype unknown (serial)"));
}

TEST(ConnectionRecord, PortNameOf255BytesFitsAnd256DoNot) {
  ScopedTestLogger log;
  // The short limit of 200 ms keeps a failure quick: if an entry were left in the port's queue,
  // the StartConnection below would give up after that time instead of waiting out the default
  // limit.
  CConnectionController controller(nullptr, 200,
                                   velmora::printerdeviceaccess::ConnectionPrimitives::Default());
  CPrinterDeviceAccess access(1, 1, &controller);
  _tagPipsConfig config{};
  const std::string fits(255, 'p');
  ASSERT_TRUE(access.CreatePipsConfig(config, fits.c_str(), "ipv4", "", 0, 0));
  EXPECT_EQ(std::string(config.portName), fits);

  const std::string tooLong(256, 'p');
  EXPECT_FALSE(access.CreatePipsConfig(config, tooLong.c_str(), "ipv4", "", 0, 0));
  // The refusal comes from copying the name: 255 bytes and the terminator fill the field, and one
  // byte more does not fit.
  EXPECT_TRUE(log.logged("fail wcscpy_s"));
  // An operation stops before its turn: the port's queue never sees it, so the port is free.
  std::string state;
  EXPECT_EQ(access.GetPrinterStatus(tooLong.c_str(), "ipv4", "", 0, 0, &state), PRDEVAC_FAILURE);
  // 0 means the turn was granted at once. Had the failed operation registered the port, this call
  // would have queued behind it and timed out with 2.
  EXPECT_EQ(controller.StartConnection(tooLong.c_str(), 0), 0);
  controller.EndConnection(tooLong.c_str(), false, 0);
}

// The slot of a virtual member function (Itanium C++ ABI: the pointer holds 1 + the slot's byte
// offset in the table; slots 0 and 1 are the two destructors).
template <class F>
size_t slotOf(F function) {
  // The two words of a member function pointer in that ABI: the function or slot word, then the
  // adjustment of this.
  struct {
    uintptr_t pointer;
    ptrdiff_t adjustment;
  } raw{};
  // The memcpy below reads exactly this many bytes, so a compiler with another pointer layout must
  // stop here.
  static_assert(sizeof function == sizeof raw);
  std::memcpy(&raw, &function, sizeof raw);
  // An odd first word marks a virtual function. With 8-byte pointers, slot 2 is stored as 1 + 16 =
  // 17, and (17 - 1) / 8 gives 2 again. A non-virtual function gives SIZE_MAX, which equals no
  // expected slot.
  return (raw.pointer & 1) ? (raw.pointer - 1) / sizeof(void*) : SIZE_MAX;
}

// Code compiled against the class calls these by slot number, so inserting, removing or reordering
// a virtual function would send such calls to the wrong one. New virtual functions belong after
// the existing ones.
TEST(DeviceAccessSlots, TheOverridableOperationsInTheirOrder) {
  const std::vector<std::pair<const char*, size_t>> slots = {
      {"GetMediaMitData", slotOf(&CPrinterDeviceAccess::GetMediaMitData)},
      {"ExcecCalibrationS", slotOf(&CPrinterDeviceAccess::ExcecCalibrationS)},
      {"GetPaperFeedAndMarkerInfo", slotOf(&CPrinterDeviceAccess::GetPaperFeedAndMarkerInfo)},
      {"GetDispInputbinInfo", slotOf(&CPrinterDeviceAccess::GetDispInputbinInfo)},
      {"GetPhysicalInputbinInfo", slotOf(&CPrinterDeviceAccess::GetPhysicalInputbinInfo)},
      {"GetCalibSyncType", slotOf(&CPrinterDeviceAccess::GetCalibSyncType)},
      {"IpTracker_Track", slotOf(&CPrinterDeviceAccess::IpTracker_Track)},
      {"AdaptCommunEnv", slotOf(&CPrinterDeviceAccess::AdaptCommunEnv)},
  };
  // The list starts behind the two destructors: its first entry is expected in slot 2 and its
  // eighth in slot 9.
  for (size_t i = 0; i < slots.size(); ++i) EXPECT_EQ(slots[i].second, i + 2) << slots[i].first;
  // The tracking variants keep these and append their own.
  using TrackInitialize = void (CPrinterDeviceAccessTrack::*)(void*, IpTrackerCallback);
  using EnvInitialize = bool (CPrinterDeviceAccessEnv::*)(void*, IpTrackerCallback, const char*, const char*);
  // The casts spell out the signature, since Initialize takes two parameters in one class and four
  // in the other.
  EXPECT_EQ(slotOf(static_cast<TrackInitialize>(&CPrinterDeviceAccessTrack::Initialize)), 10u);
  // With its longer parameter list this one does not override the two-parameter Initialize, so it
  // takes a slot of its own after slot 10.
  EXPECT_EQ(slotOf(static_cast<EnvInitialize>(&CPrinterDeviceAccessEnv::Initialize)), 11u);
  EXPECT_EQ(slotOf(&CPrinterDeviceAccessEnv::SetCommunEnvLoggingInfo), 12u);
}

TEST(ResultMap, EveryDocumentedPluginCode) {
  ScopedTestLogger log;
  const CPrinterDeviceAccess access(1, 1, nullptr);
  const std::vector<std::pair<std::vector<unsigned>, int>> table = {
      {{0}, PRDEVAC_SUCCESS},
      {{1, 13, 14, 26}, PRDEVAC_FAILURE},
      {{2, 8, 9, 10, 11, 15, 16, 17, 18, 19, 21, 22, 25}, PRDEVAC_PRINTER_ERROR},
      {{3001, 3002, 3003, 3004, 3005, 3006, 3007, 3008}, PRDEVAC_PRINTER_ERROR},
      {{3, 4, 5, 12, 32}, PRDEVAC_COMMUNICATION},      // 32: taken and never answered
      {{65573, 65574, 65575}, PRDEVAC_COMMUNICATION},  // a Bonjour name that does not resolve
      {{6}, PRDEVAC_BAD_ARGUMENT},
      {{7}, PRDEVAC_NO_MEMORY},
      {{20}, PRDEVAC_SUSPENDED},
      {{27}, PRDEVAC_CODE_27},
      {{30}, PRDEVAC_CODE_30},
  };
  for (const auto& [codes, result] : table)
    for (const unsigned code : codes) EXPECT_EQ(access.errorCodeConvertPips2Prdevac(code), result) << code;
  // Must be checked before the unknown codes below, which write this very line.
  EXPECT_FALSE(log.logged("illegal errCode received."));

  // Codes from the gaps and from just outside the ranges: 3000 and 3009 enclose 3001 to 3008, and
  // 65572 and 65576 enclose 65573 to 65575.
  for (const unsigned unknown : {23u, 24u, 28u, 29u, 31u, 3000u, 3009u, 65572u, 65576u}) {
    EXPECT_EQ(access.errorCodeConvertPips2Prdevac(unknown), PRDEVAC_FAILURE) << unknown;
    // codeLogged returns the first matching record, so it stays 23 on every pass of the loop.
    EXPECT_EQ(codeLogged(log, "illegal errCode received."), long(23))
        << "the first unknown code is the line's";
  }
  // Search errors have their own map, in which even 0 is a failure, unlike in the table above.
  EXPECT_EQ(access.errorCodeConvertSearchErr2Prdevac(0), PRDEVAC_FAILURE);
}

// Goes through one plug-in lacking a name, one that binds, a failure after a success, and a
// plug-in that is absent. After each failure the object must hold no wrapper at all, so that no
// operation calls through a null function.
TEST(Binding, AWrapperIsNeverHalfBound) {
  ScopedTestLogger log;
  InspectedAccess access(1, 1, nullptr);

  // The device plug-in beside this test lacks PDGetDeviceId.
  EXPECT_FALSE(access.LoadPipsLibrary(LOAD_PIPS_DEVICE));
  EXPECT_TRUE(log.logged("GetProcAddress(PDGetDeviceId) failed."));
  EXPECT_TRUE(access.none());
  std::string model;
  // An operation loads its plug-in itself, so the missing name reaches the caller as a result
  // code.
  EXPECT_EQ(access.GetModelName("192.0.2.7", "ipv4", "", 0, 0, &model), PRDEVAC_LOAD_FAILED);

  // A present wrapper is kept; a failing one takes every wrapper of the object with it.
  ASSERT_TRUE(access.LoadPipsLibrary(LOAD_PIPS_PRINT));
  const void* print = access.print();
  ASSERT_TRUE(access.LoadPipsLibrary(LOAD_PIPS_PRINT));
  // The same address shows that the second load did not build a new wrapper.
  EXPECT_EQ(access.print(), print);
  // The number counts down the attempts left, so (2) belongs to the first of three.
  EXPECT_TRUE(log.logged("CommonUtil::lock retry (2)."));
  EXPECT_FALSE(access.LoadPipsLibrary(LOAD_PIPS_MEDIA));  // the media plug-in lacks ReadHmiFile
  EXPECT_TRUE(log.logged("CFBundleGetFunctionPointerForName failed. \"m_ReadHmiFile\""));
  // The print wrapper bound above is gone too, although only the media plug-in failed.
  EXPECT_TRUE(access.none());
  uint32_t severity = 0;
  // The expected result is the missing wrapper, not a failed load as from GetModelName above.
  EXPECT_EQ(access.GetPrinterErrorDetailNoCommunication(1, &severity, nullptr, nullptr), PRDEVAC_NO_WRAPPER);

  // No maintenance plug-in at all.
  EXPECT_FALSE(access.LoadPipsLibrary(LOAD_PIPS_PRINT | LOAD_PIPS_MAINTENANCE));
  EXPECT_TRUE(log.logged("LoadTargetDll failed."));
  // The print plug-in of the same mask can be bound, yet it is not kept alone.
  EXPECT_TRUE(access.none());
}

TEST(Binding, ALockHeldElsewhereFailsTheFirstBindingWithoutTouchingTheBundle) {
  ScopedTestLogger log;
  // Without this, a print binding left by an earlier test would be reused and the lock never
  // tried.
  CCommLibWrapper::ForgetProcessBindings();  // as in a process that has bound nothing yet
  void* held = nullptr;
  // Stands in for another holder of the print plug-in's lock; the name must be the one the loader
  // uses.
  ASSERT_EQ(CommonUtil::lock("CommonUtil_mutex_print", &held, 1000, false), 0);
  InspectedAccess access(1, 1, nullptr);
  EXPECT_FALSE(access.LoadPipsLibrary(LOAD_PIPS_PRINT));  // three attempts of 3 s each
  // Released before the checks, so that the last load of this test can succeed.
  CommonUtil::unlock(held);
  EXPECT_EQ(codeLogged(log, "CommonUtil::lock failed."), 1);
  // Retry (0) is the last attempt, which proves that all three were made.
  EXPECT_EQ(codeLogged(log, "CommonUtil::lock retry (0)."), 1);
  EXPECT_TRUE(access.none());
  for (const std::string& record : log.records()) {
    // rfind from position 0 can match only at the start, so this says that no message begins with
    // these words. Together with the next check it shows that the loader stopped before looking
    // for the bundle.
    EXPECT_NE(messageOf(record).rfind("failed to load", 0), 0u) << record;
    EXPECT_NE(messageOf(record), "failed to create absolute path.");
  }
  // The same object binds once the lock is free: a failed attempt leaves no lasting mark.
  EXPECT_TRUE(access.LoadPipsLibrary(LOAD_PIPS_PRINT));
}

// The binding belongs to the process, not to the object that made it. The first object binds and
// is destroyed, then a second one must bind while the lock is held elsewhere.
TEST(Binding, APluginBoundOnceIsBoundAgainWithoutItsLock) {
  ScopedTestLogger log;
  CCommLibWrapper::ForgetProcessBindings();
  {
    // The inner scope destroys this object before the second one loads.
    InspectedAccess first(1, 1, nullptr);
    ASSERT_TRUE(first.LoadPipsLibrary(LOAD_PIPS_PRINT));
  }
  // Counts how often the lock was sought, by the line of the first attempt. The records are held
  // in a local because both iterators must come from the same vector.
  auto lockAttempts = [&] {
    const std::vector<std::string> records = log.records();
    return std::count_if(records.begin(), records.end(),
                         [](const std::string& r) { return messageOf(r) == "CommonUtil::lock retry (2)."; });
  };
  const auto firstAttempts = lockAttempts();
  EXPECT_EQ(firstAttempts, 1) << "the first binding takes the lock";
  void* held = nullptr;
  // Held during the second load, so that any attempt to take the lock would show as a delay of up
  // to 9 s and as a new log line.
  ASSERT_EQ(CommonUtil::lock("CommonUtil_mutex_print", &held, 1000, false), 0);
  const auto start = std::chrono::steady_clock::now();
  InspectedAccess later(1, 1, nullptr);
  const bool bound = later.LoadPipsLibrary(LOAD_PIPS_PRINT);
  const auto took = std::chrono::steady_clock::now() - start;
  // Released before the expectations and before the operation below runs.
  CommonUtil::unlock(held);
  EXPECT_TRUE(bound);
  EXPECT_NE(later.print(), nullptr);
  EXPECT_LT(took, std::chrono::seconds(1)) << "a held lock would cost three attempts of 3 s";
  EXPECT_EQ(lockAttempts(), firstAttempts) << "no lock taken again";
  std::string state;
  // A communication error, rather than a failed load or a missing wrapper, can only come from a
  // call that went through the plug-in.
  EXPECT_EQ(later.GetPrinterStatus("127.0.0.1:1", "ipv4", "", 0, 0, &state), PRDEVAC_COMMUNICATION)
      << "the names taken from the process's binding call the plug-in";
}

TEST(CalibrationState, FromThePrinterResultAndThePluginState) {
  struct Case {
    unsigned printerResult, pluginState, state;
    int result;
  };
  // With printer result 0, the known plug-in states 0 to 3, 10 to 14 and 99 pass through with
  // result 0; others, such as 4 and 42, become state 14 with result 1. A printer result other than
  // 0 also gives state 14: 1, 10, 11, 16 and 100 with result 6, but 2, 19 and 20 with result 1.
  const std::vector<Case> cases = {
      {0, 0, 0, 0},   {0, 1, 1, 0},    {0, 2, 2, 0},   {0, 3, 3, 0},   {0, 10, 10, 0},
      {0, 11, 11, 0}, {0, 12, 12, 0},  {0, 13, 13, 0}, {0, 14, 14, 0}, {0, 99, 99, 0},
      {0, 42, 14, 1}, {0, 4, 14, 1},   {1, 0, 14, 6},  {10, 0, 14, 6}, {11, 0, 14, 6},
      {16, 0, 14, 6}, {100, 0, 14, 6}, {19, 0, 14, 1}, {20, 0, 14, 1}, {2, 0, 14, 1},
  };
  for (const Case& c : cases) {
    const velmora::printerdeviceaccess::CalibrationState decided =
        calibrationStateOf(c.printerResult, c.pluginState);
    EXPECT_EQ(decided.state, c.state) << c.printerResult << "/" << c.pluginState;
    EXPECT_EQ(decided.result, c.result) << c.printerResult << "/" << c.pluginState;
  }
}

TEST(MediaId, OnlyWhatMayBecomePartOfAFileName) {
  EXPECT_TRUE(isSafeMediaId("custom-media-type-velmora-0001"));
  EXPECT_TRUE(isSafeMediaId("Matte Paper (A) 2.0"));
  // The limit itself still passes; the last entry of the list below is one byte longer and fails.
  EXPECT_TRUE(isSafeMediaId(std::string(velmora::printerdeviceaccess::kMaxMediaIdBytes, 'm')));
  // The length 5 keeps the NUL inside the string; without it the text would end at "nul" and be
  // accepted. "../x" fails for its slash, as two dots are refused only when they are the whole id.
  for (const std::string& bad :
       {std::string(), std::string("."), std::string(".."), std::string("a/b"), std::string("../x"),
        std::string("a\\b"), std::string("tab\there"), std::string("nul\0x", 5), std::string("del\x7f"),
        std::string(velmora::printerdeviceaccess::kMaxMediaIdBytes + 1, 'm')})
    EXPECT_FALSE(isSafeMediaId(bad)) << bad;
}

}  // namespace
}  // namespace velmora::printerdeviceaccess::test
