// Hostile documents: nothing is expanded, fetched or trusted.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "test_env.h"
#include "test_helpers.h"

namespace fs = std::filesystem;
using velmora::test::writeFile;

namespace {

std::string billionLaughs() {
  std::string dtd = "<!DOCTYPE lolz [<!ENTITY lol \"lol\">";
  for (int i = 1; i <= 9; ++i) {
    dtd += "<!ENTITY lol" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) dtd += "&lol" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
    dtd += "\">";
  }
  return "<?xml version=\"1.0\"?>" + dtd + "]><lolz>&lol9;</lolz>";
}

std::string deepNesting(int levels) {
  std::string s;
  for (int i = 0; i < levels; ++i) s += "<a>";
  for (int i = 0; i < levels; ++i) s += "</a>";
  return s;
}

struct HostileCase {
  const char* label;
  std::string xml;
  unsigned code;
};

}  // namespace

TEST(XmlpxdHostile, RefusedOrRejectedDocuments) {
  const fs::path secret = tmpPath("secret.txt");
  writeFile(secret, "TOP-SECRET");
  const std::string external = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file://" +
                               secret.string() + "\">]><r>&x;</r>";
  const HostileCase cases[] = {
      {"external entity", external, XPD_E_REFUSED},
      {"billion laughs", billionLaughs(), XPD_E_REFUSED},
      {"parameter entity",
       "<!DOCTYPE r [<!ENTITY % p \"<!ENTITY e 'x'>\"> %p;]><r>&e;</r>", XPD_E_REFUSED},
      {"unparsed entity",
       "<!DOCTYPE r [<!NOTATION n SYSTEM \"n\"><!ENTITY u SYSTEM \"u\" NDATA n>]><r/>",
       XPD_E_REFUSED},
      {"truncated", "<r><a>text</a><b attr=\"", XPD_E_PARSE},
      {"unclosed", "<r><a></r>", XPD_E_PARSE},
      {"undeclared entity", "<r>&nope;</r>", XPD_E_PARSE},
      {"bad UTF-8", "<r>\xC3\x28</r>", XPD_E_PARSE},
      {"no root", "<?xml version=\"1.0\"?>", XPD_E_PARSE},
      {"too deep", deepNesting(300), XPD_E_PARSE},
      {"empty", "", XPD_E_PARSE},
  };
  for (const auto& c : cases) {
    unsigned err = 99;
    Doc doc(parseText(c.xml, &err));
    EXPECT_FALSE(doc) << c.label;
    EXPECT_EQ(err, c.code) << c.label;
  }
}

TEST(XmlpxdHostile, AcceptedDocumentsStayUnexpanded) {
  struct Case {
    const char* label;
    const char* xml;
    const char* xpath;
    const char* text;
  } cases[] = {
      // An external DTD is named but never loaded.
      {"external DTD", "<!DOCTYPE r SYSTEM \"http://127.0.0.1:1/r.dtd\"><r>v</r>", "/r", "v"},
      // XInclude is not processed: the element stays as it is.
      {"xinclude",
       "<r xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include href=\"/etc/passwd\" "
       "parse=\"text\"/></r>",
       "/r", ""},
      {"character references", "<r>&#x41;&lt;&#66;</r>", "/r", "A<B"},
      {"namespace error kept", "<r><u:x>1</u:x></r>", "/r", "1"},
  };
  for (const auto& c : cases) {
    unsigned err = 99;
    Doc doc(parseText(c.xml, &err));
    ASSERT_TRUE(doc) << c.label << " err " << err;
    EXPECT_EQ(firstValue(doc.get(), c.xpath), c.text) << c.label;
  }
}

TEST(XmlpxdHostile, FilesAreBoundedAndMustBeRegular) {
  unsigned err = 99;
  EXPECT_EQ(api().CreateDocByFile(tmpPath("missing.xml").c_str(), &err), nullptr);
  EXPECT_EQ(err, XPD_E_IO);
  EXPECT_EQ(api().CreateDocByFile(workDir().c_str(), &err), nullptr);
  EXPECT_EQ(err, XPD_E_IO);
  const fs::path fifo = tmpPath("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(api().CreateDocByFile(fifo.c_str(), &err), nullptr);  // returns at once
  EXPECT_EQ(err, XPD_E_IO);
  EXPECT_EQ(api().CreateDocByFile(nullptr, &err), nullptr);
  EXPECT_EQ(err, XPD_E_INVALID_ARG);

  // Over the bound: refused from its size, before it is read or parsed.
  const fs::path big = tmpPath("big.xml");
  writeFile(big, "<r/>");
  fs::resize_file(big, XPD_MAX_DOCUMENT_BYTES + 1);  // sparse: nothing is written
  EXPECT_EQ(api().CreateDocByFile(big.c_str(), &err), nullptr);
  EXPECT_EQ(err, XPD_E_REFUSED);
  const char small[] = "<r/>";
  EXPECT_EQ(api().CreateDocByBin(small, XPD_MAX_DOCUMENT_BYTES + 1, 0, &err), nullptr);
  EXPECT_EQ(err, XPD_E_REFUSED);
  EXPECT_EQ(api().CreateDocByBin(nullptr, 4, 0, &err), nullptr);
  EXPECT_EQ(err, XPD_E_INVALID_ARG);

  // A compressed file is not unpacked (libxml2 would do so through its own file reader).
  const unsigned char gz[] = {0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x03,
                              0xb3, 0x29, 0xd2, 0xb7, 0x03, 0x00, 0xfd, 0x01, 0xb1, 0x1f,
                              0x04, 0x00, 0x00, 0x00};  // gzip of "<r/>"
  const fs::path packed = tmpPath("packed.xml");
  writeFile(packed, std::string(reinterpret_cast<const char*>(gz), sizeof gz));
  EXPECT_EQ(api().CreateDocByFile(packed.c_str(), &err), nullptr);
  EXPECT_EQ(err, XPD_E_PARSE);
}
