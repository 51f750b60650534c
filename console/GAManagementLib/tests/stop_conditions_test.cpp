// The stop check against a real loopback HTTPS server with a test authority: what the file says,
// what the server does, and how long the launch waits when it gets nothing.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "GAManagementLib/GaSdkWrapper.h"
#include "GAManagementLib/GaSdkWrapperUtility.h"
#include "GAManagementLib/condition_server.h"
#include "test_env.h"

namespace velmora::gamanagementlib::test {

namespace fs = std::filesystem;
using velmora::platform::test::TestCertificateAuthority;

namespace {

// One row of the table: what the server answers and whether reporting must then stop. The name
// becomes part of the test's name, so it has to be unique and alphanumeric.
struct StopCase {
  const char* name;
  ConditionAnswer answer;
  bool stop;
};

// Each pass adds 1012 bytes of XML comment until the conditions alone exceed the cap, so the
// finished file is over it too. It says 0 and holds no condition, which leaves its size as the
// only reason to stop.
std::string oversized() {
  std::string conditions;
  while (conditions.size() <= GaSdkWrapperUtility::kMaxConditionFileBytes)
    conditions += "  <!-- " + std::string(1000, 'x') + " -->\n";
  return conditionFile("0", conditions);
}

// Conditions 1 to count, none of which matches.
std::string manyConditions(uint64_t count) {
  std::string conditions;
  // Ids run from 1 without a gap, because a gap is itself a reason to stop, as the row with ids 1
  // and 3 shows.
  for (uint64_t id = 1; id <= count; ++id) conditions += condition(static_cast<int>(id), "US", "", "", "");
  return conditionFile("0", conditions);
}

// Reporting goes on only for a readable file that says 0 and whose conditions all fail to match
// region JP, OS 13.6.0 and app 1.3.0. A blank field restricts nothing and the filled ones must all
// hold: WW with 13.6 matches, WW with 13.60 does not. Where a stop is expected although the only
// locale is US, the file's structure or its number of conditions is what stops.
const StopCase kCases[] = {
    {"AllStopsWithoutConditions", {200, conditionFile("1")}, true},
    {"NoStopWithoutConditions", {200, conditionFile("0")}, false},
    {"AllStopsMissing", {200, conditionFile(std::nullopt)}, true},
    {"IdsOneAndThreeOnly",
     {200, conditionFile("0", condition(1, "US", "", "", "") + condition(3, "US", "", "", ""))},
     true},
    {"WorldwideOnMajorVersion", {200, conditionFile("0", condition(1, "WW", "", "13", ""))}, true},
    {"EmptyLocale", {200, conditionFile("0", condition(1, "", "", "", "1.3.0"))}, true},
    {"LocaleInOtherCase", {200, conditionFile("0", condition(1, "jp", "", "", ""))}, true},
    {"OtherLocale", {200, conditionFile("0", condition(1, "US", "", "", ""))}, false},
    {"WorldwideIsExact", {200, conditionFile("0", condition(1, "ww", "", "", ""))}, false},
    {"MinorVersionPrefix", {200, conditionFile("0", condition(1, "WW", "", "13.6", ""))}, true},
    {"VersionNotAtDot", {200, conditionFile("0", condition(1, "WW", "", "13.60", ""))}, false},
    {"FullVersionOtherCase", {200, conditionFile("0", condition(1, "WW", "MAC", "13.6.0", ""))}, true},
    {"OtherOsType", {200, conditionFile("0", condition(1, "WW", "win", "", ""))}, false},
    {"ThisAppVersion", {200, conditionFile("0", condition(1, "WW", "", "", "1.3.0"))}, true},
    {"OtherAppVersion", {200, conditionFile("0", condition(1, "WW", "", "", "1.2.0"))}, false},
    {"SecondConditionMatches",
     {200, conditionFile("0", condition(2, "WW", "", "", "") + condition(1, "US", "", "", ""))},
     true},
    {"ConditionWithoutAppVersion",
     {200, conditionFile("0", "<condition id=\"1\"><locale>US</locale><os_type/><os_ver/></condition>\n")},
     true},
    {"ErrorPage", {404, "<html><body><all_stops>0</all_stops></body></html>"}, true},
    {"ServerError", {500, conditionFile("0")}, true},
    {"NotXml", {200, "all_stops=0"}, true},
    {"EntityDeclaration",
     {200, "<?xml version=\"1.0\"?><!DOCTYPE c [<!ENTITY z \"0\">]><c><all_stops>&z;</all_stops></c>"},
     true},
    {"OverTheSizeCap", {200, oversized()}, true},
    {"AsManyConditionsAsAllowed", {200, manyConditions(GaSdkWrapperUtility::kMaxConditions)}, false},
    {"MoreConditionsThanAllowed", {200, manyConditions(GaSdkWrapperUtility::kMaxConditions + 1)}, true},
};

// GoogleTest finds this through the namespace of StopCase, so it must stay there; without it a
// failing row is printed as raw bytes.
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StopConditionTest : public ::testing::TestWithParam<StopCase> {};

// Runs the facade's initialization, which runs the stop check, in region JP on OS 13.6.0.
bool initializeAgainst(const std::string& conditionHost, const std::string& caFile) {
  setTestEnvironment("JP");
  GaSdkWrapper wrapper;
  wrapper.SetInstallationSettings(testSettings(conditionHost, "", caFile));
  // AFileLeftByAnEarlierRunIsNeverRead builds this same path to plant its file, so the two must
  // change together.
  const fs::path cache = velmora::test::currentTestRoot() / "caches" / "qelzovc";
  // Zero is expected in the stopped cases as well: a stop is no initialization error and shows
  // only in isEmergencyStopStatus.
  EXPECT_EQ(wrapper.Initialize(cache.string(), "Orvane", "", "1.3.0", "", "qelzovc"), 0);
  // The downloaded file is gone once it was read.
  EXPECT_FALSE(fs::exists(cache / GaSdkWrapperUtility::kStopConditionFileName));
  return wrapper.isEmergencyStopStatus();
}

TEST_P(StopConditionTest, TheFileDecides) {
  TestCertificateAuthority ca(velmora::test::currentTestRoot() / "tls");
  ConditionServer server(ca);
  server.answer(GetParam().answer);
  // A complete body within the cap ends the fetching even when its text is then rejected: NotXml
  // is asked for once, while the 404, the 500 and the oversized file are asked for twice.
  EXPECT_EQ(initializeAgainst(server.host(), ca.caFile()), GetParam().stop);
  // An answer arrives at the first attempt; only a failed one is tried again.
  EXPECT_EQ(server.arrivals(),
            GetParam().answer.status == 200 && !GetParam().answer.body.empty() &&
                    GetParam().answer.body.size() <= GaSdkWrapperUtility::kMaxConditionFileBytes
                ? 1
                : 2);
}

INSTANTIATE_TEST_SUITE_P(Files, StopConditionTest, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(StopCondition, AServerTheAuthorityDidNotSignIsNotBelieved) {
  TestCertificateAuthority ca(velmora::test::currentTestRoot() / "tls");
  ConditionServer server(ca);
  // The file would let reporting go on, so the stop can come only from the refused certificate.
  server.answer({200, conditionFile("0")});
  // Without the test authority the system's store is used, and the peer is always verified.
  EXPECT_TRUE(initializeAgainst(server.host(), ""));
}

TEST(StopCondition, WithoutAConditionHostNothingIsFetchedAndReportingStops) {
  EXPECT_TRUE(initializeAgainst("", ""));
}

TEST(StopCondition, AFileLeftByAnEarlierRunIsNeverRead) {
  TestCertificateAuthority ca(velmora::test::currentTestRoot() / "tls");
  ConditionServer server(ca);
  // Both attempts fail, so the planted file with its 0 is the only thing that could keep reporting
  // on.
  server.answer({500, "down"});
  const fs::path leftOver =
      velmora::test::currentTestRoot() / "caches" / "qelzovc" / GaSdkWrapperUtility::kStopConditionFileName;
  velmora::test::writeFile(leftOver, conditionFile("0"));
  EXPECT_TRUE(initializeAgainst(server.host(), ca.caFile()));
  EXPECT_EQ(server.arrivals(), 2);
}

// A port with no listener: bound, then closed.
int closedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed address leaves the port at 0, which makes bind pick a free one; getsockname then
  // writes the chosen port back here.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  // The port is stored in network byte order: bytes 0x1F 0x90 mean 8080 but would read as 36895 on
  // a little-endian host.
  return ntohs(address.sin_port);
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(StopCondition, NoListenerTwoTriesWithTheirPausesThenStop) {
  TestCertificateAuthority ca(velmora::test::currentTestRoot() / "tls");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(initializeAgainst("127.0.0.1:" + std::to_string(closedPort()), ca.caFile()));
  const double elapsed = secondsSince(start);
  // Both refusals are at once; what is left are the two pauses of a second.
  EXPECT_GE(elapsed, 2.0);
  EXPECT_LT(elapsed, 4.0);
}

TEST(StopCondition, AServerThatNeverAnswersCostsAtMostTwoTimeOutsAndTwoPauses) {
  TestCertificateAuthority ca(velmora::test::currentTestRoot() / "tls");
  ConditionServer server(ca);
  // The file itself says 0, so silence alone must cause the stop; the request still counts as an
  // arrival.
  server.answer({200, conditionFile("0"), true});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(initializeAgainst(server.host(), ca.caFile()));
  const double elapsed = secondsSince(start);
  EXPECT_EQ(server.arrivals(), 2);
  // Each attempt costs one timeout and one pause; twice that is the 8 seconds named below, and the
  // upper bound allows 1.5 more.
  EXPECT_GE(elapsed, 2 * (GaSdkWrapperUtility::kDownloadTimeoutSeconds +
                          GaSdkWrapperUtility::kPauseAfterFailureSeconds));
  EXPECT_LT(elapsed, 9.5);  // the documented 8 seconds, the reading and the server's end
}

struct VersionCase {
  const char* os;
  const char* condition;
  bool matches;
};

// A condition matches the whole version or a leading part that ends at a dot: in 13.6.0 a dot
// follows 13, but a 3 follows 1. Empty never matches here, although a blank version field in the
// table above restricts nothing, so blank fields cannot be left to this function.
TEST(StopCondition, VersionMatching) {
  const VersionCase cases[] = {
      {"13.6.0", "13", true},     {"13.6.0", "13.6", true},      {"13.6.0", "13.6.0", true},
      {"13.6.0", "13.60", false}, {"13.6.0", "13.6.0.1", false}, {"13.6.0", "1", false},
      {"13.6.0", "", false},      {nullptr, "13", false},        {"13.6.0", nullptr, false},
  };
  for (const VersionCase& c : cases)
    EXPECT_EQ(match_version(c.os, c.condition), c.matches)
        << (c.os ? c.os : "null") << " / " << (c.condition ? c.condition : "null");
}

}  // namespace

}  // namespace velmora::gamanagementlib::test
