/*
 * Checks percent-encoding by itself and then query strings, whose names and values are escaped the
 * same way. Decoding gives an optional: a broken escape or an overlong query yields no value
 * rather than partial text, while empty input yields an empty result.
 */
#include "platform/url_text.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora::platform::test {

TEST(UrlText, PercentEncodingRoundTripsEveryByteAndLeavesOnlyUnreservedOnesBare) {
  const struct {
    std::string text;
    std::string encoded;
  } cases[] = {
      {"AZaz09-._~", "AZaz09-._~"},
      {" ", "%20"},
      {"?&=#+/%:@", "%3F%26%3D%23%2B%2F%25%3A%40"},
      {"\xC3\xA9tage \xE5\x8D\xB0", "%C3%A9tage%20%E5%8D%B0"},  // UTF-8 byte by byte
      {std::string("a\0b", 3), "a%00b"},
      {"\xFF\x80", "%FF%80"},  // not UTF-8: bytes all the same
      {"", ""},
  };
  // Both directions are compared with written-out text, so an encoder and a decoder that err alike
  // cannot hide each other's mistake.
  for (const auto& c : cases) {
    EXPECT_EQ(percentEncode(c.text), c.encoded) << c.encoded;
    EXPECT_EQ(percentDecode(c.encoded), c.text) << c.encoded;
  }
  std::string everyByte;
  // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
  // loop.
  for (int byte = 0; byte < 256; ++byte) everyByte += static_cast<char>(byte);
  EXPECT_EQ(percentDecode(percentEncode(everyByte)), everyByte);
}

TEST(UrlText, PercentDecodingTakesEitherCaseAndRefusesBrokenEscapes) {
  EXPECT_EQ(percentDecode("%c3%A9"), "\xC3\xA9");
  EXPECT_EQ(percentDecode("a+b"), "a+b") << "a plus is no blank in a query item";
  // "% 41" and "%-1" catch a decoder that leans on a number parser, since strtol and its kin skip
  // blanks and take a sign.
  for (const char* broken : {"%", "%4", "a%4", "%G1", "%1G", "% 41", "%%41", "%-1", "100%"})
    EXPECT_FALSE(percentDecode(broken)) << broken;
}

TEST(UrlText, QueryItemsRoundTripInTheirOrder) {
  const QueryItems items{{"path", "/opt/my apps/T.app"}, {"params", "eyJ+Lz0="}, {"a&b", "c=d"}, {"e", ""}};
  const std::string query = encodeQuery(items);
  // Separators inside names and values are escaped, so "a&b" becomes a%26b and cannot be taken for
  // two items. An empty value keeps its equals sign.
  EXPECT_EQ(query, "path=%2Fopt%2Fmy%20apps%2FT.app&params=eyJ%2BLz0%3D&a%26b=c%3Dd&e=");
  EXPECT_EQ(decodeQuery(query, query.size()), items);
  EXPECT_EQ(encodeQuery({}), "");
}

TEST(UrlText, QueryDecodingSplitsAtTheFirstEqualsAndRefusesBrokenOrLongQueries) {
  const struct {
    const char* query;
    std::optional<QueryItems> items;
  } cases[] = {
      {"", QueryItems{}},
      {"a=1&&b=2&", QueryItems{{"a", "1"}, {"b", "2"}}},
      {"a", QueryItems{{"a", ""}}},
      {"a==b=c", QueryItems{{"a", "=b=c"}}},
      {"=x", QueryItems{{"", "x"}}},
      {"a=1&a=2", QueryItems{{"a", "1"}, {"a", "2"}}},  // the caller decides about a repeat
      {"a=%zz", std::nullopt},
      {"a%2=1", std::nullopt},
      {"a=1&b=%", std::nullopt},
  };
  // Empty pieces between ampersands are dropped, but an empty name before an equals sign is kept
  // as an item.
  for (const auto& c : cases) EXPECT_EQ(decodeQuery(c.query, 64), c.items) << c.query;

  // "a=" and 62 letters make exactly 64 bytes, which the limit still admits; the 65th is refused.
  const std::string query = "a=" + std::string(62, 'x');
  EXPECT_TRUE(decodeQuery(query, 64)) << "at the bound";
  EXPECT_FALSE(decodeQuery(query + "x", 64)) << "past the bound";
}

}  // namespace velmora::platform::test
