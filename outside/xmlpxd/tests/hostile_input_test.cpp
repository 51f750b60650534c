// Hostile documents: nothing is expanded, fetched or trusted.

#include <gtest/gtest.h>
#include <libxml/xmlerror.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "test_env.h"
#include "test_helpers.h"

namespace velmora::xmlpxd::test {

namespace {

// Each of the nine levels refers ten times to the one below, the first to plain "lol". Expanding
// lol9 would give 10^9 copies, about 3 GB of text from a document of well under a kilobyte.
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

// One document and the exact code it must give. XPD_E_REFUSED stands for documents turned down by
// policy, XPD_E_PARSE for those that are not readable XML or nest too deeply.
struct HostileCase {
  const char* label;
  std::string xml;
  unsigned code;
};

}  // namespace

TEST(XmlpxdHostile, RefusedOrRejectedDocuments) {
  // The file really exists, so the refusal below cannot be mistaken for an entity whose target was
  // simply missing.
  const fs::path secret = tmpPath("secret.txt");
  writeFile(secret, "TOP-SECRET");
  const std::string external =
      "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + secret.string() + "\">]><r>&x;</r>";
  const HostileCase cases[] = {
      {"external entity", external, XPD_E_REFUSED},
      {"billion laughs", billionLaughs(), XPD_E_REFUSED},
      {"parameter entity", "<!DOCTYPE r [<!ENTITY % p \"<!ENTITY e 'x'>\"> %p;]><r>&e;</r>", XPD_E_REFUSED},
      {"unparsed entity", "<!DOCTYPE r [<!NOTATION n SYSTEM \"n\"><!ENTITY u SYSTEM \"u\" NDATA n>]><r/>",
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
    // 99 is a marker, so a call that forgets to set the code fails the comparison.
    unsigned err = 99;
    Doc doc(parseText(c.xml, &err));
    EXPECT_FALSE(doc) << c.label;
    EXPECT_EQ(err, c.code) << c.label;
  }
}

// The counterpart of the refusals above: these constructs do not make a document fail, but nothing
// outside it may be brought in. An undeclared prefix breaks only the namespace rules, so that
// document is still well-formed and is kept.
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
    // For the XInclude case the expected text is empty; any content of the named file would show
    // up here.
    EXPECT_EQ(firstValue(doc.get(), c.xpath), c.text) << c.label;
  }
}

TEST(XmlpxdHostile, FilesAreBoundedAndMustBeRegular) {
  unsigned err = 99;
  EXPECT_EQ(api().CreateDocByFile(tmpPath("missing.xml").c_str(), &err), nullptr);
  EXPECT_EQ(err, XPD_E_IO);
  // A directory exists but is not a regular file, so it gives the same code as a missing one.
  EXPECT_EQ(api().CreateDocByFile(workDir().c_str(), &err), nullptr);
  EXPECT_EQ(err, XPD_E_IO);
  // Opening a FIFO for reading normally blocks until a writer appears, and there is none here, so
  // a plain open would hang the test.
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
  // The array holds only 5 bytes while the call claims more than the limit. The size therefore has
  // to be checked before any byte is read, or the read would run off the array.
  EXPECT_EQ(api().CreateDocByBin(small, XPD_MAX_DOCUMENT_BYTES + 1, 0, &err), nullptr);
  EXPECT_EQ(err, XPD_E_REFUSED);
  EXPECT_EQ(api().CreateDocByBin(nullptr, 4, 0, &err), nullptr);
  EXPECT_EQ(err, XPD_E_INVALID_ARG);

  // A compressed file is not unpacked (libxml2 would do so through its own file reader).
  const unsigned char gz[] = {
      0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x03, 0xb3, 0x29,
      0xd2, 0xb7, 0x03, 0x00, 0xfd, 0x01, 0xb1, 0x1f, 0x04, 0x00, 0x00, 0x00};  // gzip of "<r/>"
  const fs::path packed = tmpPath("packed.xml");
  // The length is passed explicitly because the bytes contain NULs, at which a plain C string
  // would end.
  writeFile(packed, std::string(reinterpret_cast<const char*>(gz), sizeof gz));
  EXPECT_EQ(api().CreateDocByFile(packed.c_str(), &err), nullptr);
  EXPECT_EQ(err, XPD_E_PARSE);
}

namespace {

// A document with most of what printer files hold: namespaces, attributes, CDATA, references.
const char kSeed[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><!-- c --><q:m xmlns:q=\"urn:q\" xmlns=\"urn:d\">"
    "<q:i n=\"1\" q:k='v&amp;w'><![CDATA[x<y]]>t&#x41;</q:i><e/><q:i n=\"2\">\xC3\xA9<?pi d?></q:i>"
    "</q:m>";

// Applies one to four random edits to its own copy of the text: overwrite a byte, erase up to
// eight, insert a markup fragment, or cut off the tail. Plain remainders of the generator's output
// are used, so a given seed yields the same documents with every standard library.
std::string mutate(std::mt19937& rng, std::string s) {
  const char pieces[][12] = {"<",   ">",         "/",        "&",    ";",    "\"",   "'",      "=",   ":",
                             "]]>", "<![CDATA[", "<!ENTITY", "&#0;", "\xFF", "\xC3", "xmlns:", "<a>", "</a>"};
  const int edits = 1 + static_cast<int>(rng() % 4);
  // The emptiness test is needed because an erase or a cut at position 0 can leave nothing, and
  // the next rng() % s.size() would divide by zero.
  for (int i = 0; i < edits && !s.empty(); ++i) {
    const size_t at = rng() % s.size();
    switch (rng() % 4) {
      case 0: s[at] = static_cast<char>(rng()); break;
      case 1: s.erase(at, 1 + rng() % 8); break;
      case 2: s.insert(at, pieces[rng() % (sizeof pieces / sizeof pieces[0])]); break;
      default: s.resize(at); break;
    }
  }
  return s;
}

// Reads every node of a parsed document through the two-call fetchers with a short buffer
// between guard bytes, so a write past the given size shows.
void readEverything(void* doc) {
  uint64_t count = 0;
  ASSERT_EQ(api().SelectNodes(doc, "//* | //@*", nullptr, 0, &count), XPD_OK);
  std::vector<void*> nodes(count);
  uint64_t written = 0;
  // With no matches the vector is empty and its data pointer may be null, so the filling call is
  // skipped and written stays 0.
  if (count) {
    ASSERT_EQ(api().SelectNodes(doc, "//* | //@*", nodes.data(), count, &written), XPD_OK);
  }
  ASSERT_EQ(written, count);
  for (void* node : nodes) {
    for (auto* fn : {api().GetElementName, api().GetElementValue, api().GetElementText}) {
      char buffer[8];
      std::memset(buffer, '#', sizeof buffer);
      unsigned err = 99;
      // Of the 8 bytes only the middle 4 are offered; two on each side keep their '#' unless the
      // fetcher writes outside its range.
      const uint64_t length = fn(node, buffer + 2, 4, &err);
      EXPECT_TRUE(err == XPD_OK || err == XPD_E_BUFFER_TOO_SMALL);
      // The terminator needs a byte too: a length of 3 fits into 4 bytes, a length of 4 does not.
      EXPECT_EQ(err == XPD_E_BUFFER_TOO_SMALL, length >= 4);
      EXPECT_EQ(std::string(buffer, 2) + std::string(buffer + 6, 2), "####");
    }
    uint64_t children = 0, got = 0;
    unsigned err = 99;
    void* one[1] = {nullptr};
    children = api().GetAllChildElements(node, one, 1, &got, &err);
    // The return value is the total, got is what was stored: three children with one slot give 3
    // and 1.
    EXPECT_EQ(got, children ? 1u : 0u);
    if (got) api().DeleteNode(one[0]);
    api().DeleteNode(node);
  }
}

}  // namespace

// libxml2 prints encoding errors to the thread's generic handler whatever the parse options say;
// the plug-in runs inside other programs, whose stderr and error handler are theirs.
TEST(XmlpxdHostile, UndecodableDocumentsLeaveStderrAndTheHostsHandlerAlone) {
  // Does nothing when called; it exists so that its address can be compared after the parse.
  static void (*const hosts)(void*, xmlErrorPtr) = [](void*, xmlErrorPtr) {};
  int context = 0;
  const std::string xml = "<?xml version=\"1.0\" encoding=\"EUC-JP\"?><r a=\"\xff\xff\"/>";
  unsigned err = 99;
  testing::internal::CaptureStderr();
  Doc doc(parseText(xml, &err));
  void* xp = nullptr;
  void* xpContext = nullptr;
  const unsigned xpErr = api().xpCreateDoc(
      &xp, &xpContext, nullptr, reinterpret_cast<const unsigned char*>(xml.data()), xml.size(), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(doc);
  EXPECT_EQ(err, XPD_E_PARSE);
  EXPECT_EQ(xpErr, XPD_E_PARSE);

  // Plays the host program: both the handler and its context pointer must be back in place once
  // the parse returns.
  xmlSetStructuredErrorFunc(&context, hosts);
  Doc again(parseText(xml, &err));
  EXPECT_EQ(xmlStructuredError, hosts);
  EXPECT_EQ(xmlStructuredErrorContext, &context);
  // The context is a local variable, so the handler must not stay registered after this test ends.
  xmlSetStructuredErrorFunc(nullptr, nullptr);
}

TEST(XmlpxdHostile, MangledDocumentsGiveCodesNeverCrashes) {
  // A fixed seed makes the index printed on failure enough to reproduce the document.
  std::mt19937 rng(20240611);
  int parsed = 0;
  for (int i = 0; i < 3000; ++i) {
    const std::string xml = mutate(rng, kSeed);
    unsigned err = 99;
    Doc doc(parseText(xml, &err));
    // A handle and XPD_OK must come together, never one without the other.
    ASSERT_EQ(static_cast<bool>(doc), err == XPD_OK) << i;
    if (doc) {
      ++parsed;
      readEverything(doc.get());
    } else {
      EXPECT_TRUE(err == XPD_E_PARSE || err == XPD_E_REFUSED) << i << " " << err;
    }

    void* xp = nullptr;
    void* context = nullptr;
    const unsigned xpErr = api().xpCreateDoc(
        &xp, &context, nullptr, reinterpret_cast<const unsigned char*>(xml.data()), xml.size(), nullptr);
    // Both sets of entry points must judge the same bytes alike, down to the same code.
    EXPECT_EQ(xpErr, err) << i;
    if (xpErr != XPD_OK) continue;
    for (void* n = api().xpXPathSelectNodes(context, "//* | //@*", nullptr); n; n = api().xpListGetNext(n)) {
      const xpnodeinfo_t* info = nullptr;
      ASSERT_EQ(api().xpReadNode(n, &info), XPD_OK);
      ASSERT_NE(info, nullptr);
      const char* name = info->name;  // packed fields are copied before gtest binds to them
      const char* value = info->value;
      EXPECT_NE(name, nullptr);
      EXPECT_NE(value, nullptr);
    }
    api().xpCloseDoc(xp);
  }
  // The mutations are mild enough that both outcomes are exercised.
  EXPECT_GT(parsed, 50);
  EXPECT_LT(parsed, 2900);
}

}  // namespace velmora::xmlpxd::test
