/*
 * Checks that base64 text and data match both ways and that malformed or non-canonical text is
 * refused.
 */
#include "platform/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora::platform::test {

TEST(Base64, EncodesWithPaddingAndNoLineBreaksAndDecodesBack) {
  const struct {
    std::string data, text;
  } cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"Man", "TWFu"}, {"\xfb\xff", "+/8="},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64Encode(c.data), c.text) << c.text;
    EXPECT_EQ(base64Decode(c.text), c.data) << c.text;
  }
  // 200 bytes give 268 characters, well past the 76 at which MIME breaks lines.
  const std::string longer(200, 'x');
  EXPECT_EQ(base64Encode(longer).find('\n'), std::string::npos);
  EXPECT_EQ(base64Decode(base64Encode(longer)), longer);
}

TEST(Base64, DecodingRefusesAllButTheOneEncoding) {
  // TR== would carry leftover bits 0001 after its one byte; the canonical TQ== has zeros there.
  for (const char* text :
       {"TQ=", "T===", "TR==", "TWE", "TW=u", "TQ==TQ==", "TW u", "TWFu\n", "TW*u", "=TQ="})
    EXPECT_FALSE(base64Decode(text)) << text;
}

}  // namespace velmora::platform::test
