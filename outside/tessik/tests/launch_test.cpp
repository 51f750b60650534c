// Taking a launch URL apart: what is accepted, what is refused, and what a link may ask for.
#include "tessik/launch.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "test_env.h"

namespace velmora::tessik::test {
namespace {

// The console's form: the JSON in Base64, put into the query as the platform's URL components do
// ("+", "/" and "=" are left as they are).
std::string urlOf(const std::string& json, const std::string& path = "/opt/Tessik.app") {
  // The path goes in as given, so a caller that needs escapes writes them itself
  // ("/opt/My%20Apps"). The params value comes last, which lets the cases below append "&x=..." or
  // "#x" to a good URL.
  return "qelzovc://launch?path=" + path + "&params=" + velmora::test::base64(json);
}

TEST(LaunchUrl, ConsoleRequestIsDecoded) {
  // An empty value is a member like the others: with "m" the request has the six entries checked
  // below. The "?&=+" in displayname would be taken for query syntax in plain text; inside Base64
  // it never meets the URL's own separators.
  const nlohmann::json request = {
      {"launchapp", "OVC"}, {"targetapp", "qelztk"},   {"displayname", "Studio ä ?&=+"},
      {"porttype", "ipv4"}, {"ipaddress", "10.0.0.2"}, {"m", ""}};
  std::string error;
  const std::optional<LaunchUrl> url =
      decodeLaunchUrl(urlOf(request.dump(), "/opt/My%20Apps/Tessik.app"), &error);
  ASSERT_TRUE(url) << error;
  EXPECT_EQ(url->path, "/opt/My Apps/Tessik.app");
  EXPECT_EQ(url->request.at("displayname"), "Studio ä ?&=+");
  EXPECT_EQ(url->request.size(), 6u);
  // Base64 text with its "+" percent-encoded reads the same.
  EXPECT_FALSE(decodeLaunchUrl(urlOf(std::string(R"({"targetapp":"qelztk","n":")") + "\xFB\xEF\"}"), &error))
      << "invalid UTF-8 in the JSON";
  // The dump sorts its keys and starts {"n":">>>?", so the three ">" are bytes 6 to 8, a whole
  // Base64 group, and encode as "Pj4+". Without that "+" the rest of the test would compare two
  // equal URLs.
  const std::string plus = urlOf(nlohmann::json{{"targetapp", "qelztk"}, {"n", ">>>?"}}.dump());
  ASSERT_NE(plus.find('+'), std::string::npos);
  std::string escaped = plus;
  // The search resumes at the replaced spot; "%2B" holds no "+", so the loop moves on and ends.
  for (size_t at = escaped.find('+'); at != std::string::npos; at = escaped.find('+', at))
    escaped.replace(at, 1, "%2B");
  // A bare "+" has to stay a plus. Form decoding, which reads it as a blank, would spoil the
  // Base64 text.
  ASSERT_TRUE(decodeLaunchUrl(plus, &error)) << error;
  ASSERT_TRUE(decodeLaunchUrl(escaped, &error)) << error;
  EXPECT_EQ(decodeLaunchUrl(escaped, &error)->request.at("n"), ">>>?");
}

TEST(LaunchUrl, EverythingElseIsRefused) {
  // Valid on its own, so a case built from it fails for the one flaw in its label. It is 22 bytes
  // long and so 32 Base64 letters; "Base64 cut" leaves 31, which is no whole number of groups of
  // four.
  const std::string good = nlohmann::json{{"targetapp", "qelztk"}}.dump();
  const struct {
    const char* label;
    std::string url;
  } cases[] = {
      {"other scheme", "http://launch?params=" + velmora::test::base64(good)},
      {"other host", "qelzovc://open?params=" + velmora::test::base64(good)},
      {"no query", "qelzovc://launch"},
      {"no params", "qelzovc://launch?path=/x"},
      {"params twice", urlOf(good) + "&params=" + velmora::test::base64(good)},
      {"fragment", urlOf(good) + "#x"},
      {"broken escape", "qelzovc://launch?path=%zz&params=" + velmora::test::base64(good)},
      {"cut escape", urlOf(good) + "&x=%4"},
      {"Base64 with a blank", "qelzovc://launch?params=" + velmora::test::base64(good).insert(4, "%20")},
      {"Base64 cut", "qelzovc://launch?params=" + velmora::test::base64(good).substr(1)},
      {"Base64 bad letter", "qelzovc://launch?params=" + velmora::test::base64(good).replace(2, 1, "*")},
      {"Base64 padding inside", "qelzovc://launch?params=" + velmora::test::base64(good).replace(4, 1, "=")},
      {"Base64 stray bits", "qelzovc://launch?params=eyJ9=="},
      {"not JSON", urlOf("{targetapp: qelztk}")},
      {"JSON array", urlOf("[\"qelztk\"]")},
      {"JSON text", urlOf("\"qelztk\"")},
      {"number member", urlOf(R"({"targetapp":"qelztk","locationid":5})")},
      {"null member", urlOf(R"({"targetapp":"qelztk","m":null})")},
      {"nested member", urlOf(R"({"targetapp":"qelztk","m":{"id":"x"}})")},
      {"array member", urlOf(R"({"targetapp":["qelztk"]})")},
      {"too long", urlOf(good) + "&x=" + std::string(kMaxLaunchUrlBytes, 'a')},
  };
  for (const auto& c : cases) {
    // Fresh for each case, so a message left by an earlier refusal cannot satisfy the check that
    // this one explains itself.
    std::string error;
    EXPECT_FALSE(decodeLaunchUrl(c.url, &error)) << c.label;
    EXPECT_FALSE(error.empty()) << c.label;
  }
}

TEST(LaunchUrl, TargetsAreAFixedList) {
  EXPECT_EQ(targetBundleName("qelztk"), "qelztk.app");
  EXPECT_EQ(targetBundleName("qelztkcm"), "qelztkcm.app");
  for (const char* other : {"", "QELZTK", "../qelztk", "qelztk.app", "/usr/bin/xterm", "Tessik", "qelzovc"})
    EXPECT_FALSE(targetBundleName(other)) << other;
  // The directory is made up as well, so the message is checked too: the failure has to be about
  // the target's name.
  const platform::DeliveryResult unknown = deliver("/nowhere", {{"targetapp", "xterm"}});
  EXPECT_EQ(unknown.status, platform::DeliveryResult::Status::Failed);
  EXPECT_NE(unknown.error.find("unknown targetapp"), std::string::npos);
  EXPECT_NE(deliver("/nowhere", {{"m", "x"}}).error.find("without targetapp"), std::string::npos);
}

TEST(LaunchUrl, ALinkBringsTheMonitorUpOnly) {
  const RequestDictionary full{{"targetapp", "qelztkcm"},
                               {"porttype", "ipv4"},
                               {"ipaddress", "10.0.0.2"},
                               {"m", "M1"},
                               {"launchapp", "OVC"}};
  // For "qelztkcm" only the target survives, even launchapp is dropped; the same connection
  // members pass unchanged for "qelztk" below.
  EXPECT_EQ(requestFromLink(full), (RequestDictionary{{"targetapp", "qelztkcm"}}));
  const RequestDictionary runner{{"targetapp", "qelztk"}, {"porttype", "ipv4"}, {"ipaddress", "10.0.0.2"}};
  EXPECT_EQ(requestFromLink(runner), runner);
}

}  // namespace
}  // namespace velmora::tessik::test
