// Multipart framing and command documents of the QOLT wire protocol.

#include <gtest/gtest.h>
#include <libxml/xmlerror.h>

#include <random>
#include <string>
#include <vector>

#include "qoltwire/command_document.h"
#include "qoltwire/multipart.h"

namespace velmora::qoltwire::test {

namespace {

// Tests the framing and the documents inside it, first apart and then together. The multipart
// tests build bodies, feed them to a decoder and look at what a Collected sink gathered; the
// document tests write a tree and read it back, or offer XML and values that must be refused. The
// last test joins the two: written documents are framed, damaged, decoded, and the decoded parts
// parsed. Collected adds to infos and bodies together when a part begins, so one index means the
// same part in both.
struct Collected : PartHandler {
  std::vector<PartInfo> infos;
  std::vector<std::string> bodies;
  bool onPartBegin(const PartInfo& p) override {
    infos.push_back(p);
    bodies.emplace_back();
    return true;
  }
  bool onPartData(const char* d, size_t n) override {
    bodies.back().append(d, n);
    return true;
  }
  bool onPartEnd() override { return true; }
};

// The command part declares 5 bytes, the four of "<a/>" and the line feed. The range of the
// appdata part does not agree with the size of the binary data; the caller expects it back as the
// text it was given.
std::string twoParts(const std::string& b, const std::string& binary) {
  return partOpen(b, "command", "application/xml", 5) + "<a/>\n" + std::string(partClose()) +
         partOpen(b, "appdata", "application/octet-stream", binary.size(), "0-3/4") + binary +
         std::string(partClose()) + bodyClose(b);
}

}  // namespace

TEST(Multipart, DecodesPartsWhateverTheSplitOfTheBytes) {
  std::string b = makeBoundary();
  // Binary data holding the delimiter itself must come through: the length frames the part.
  std::string binary = std::string("\r\n--") + b + std::string("\0\xff", 2);
  std::string body = twoParts(b, binary);
  // Steps of 1, 3 and 7 bytes cut delimiters, header lines and data at different places; the last
  // step hands over everything in one call.
  for (size_t step : {size_t(1), size_t(3), size_t(7), body.size()}) {
    Collected c;
    MultipartDecoder d(b, c);
    // Only the status of the last call is kept, so Done has to stand once the whole body is in.
    // Feeding goes on whatever the calls before it returned.
    MultipartDecoder::Status s = MultipartDecoder::Status::NeedMore;
    for (size_t i = 0; i < body.size(); i += step)
      s = d.feed(body.data() + i, std::min(step, body.size() - i));
    ASSERT_EQ(s, MultipartDecoder::Status::Done) << step << " " << d.error();
    // An ASSERT, because the lines below index both parts.
    ASSERT_EQ(c.bodies.size(), 2u);
    EXPECT_EQ(c.infos[0].name, "command");
    EXPECT_EQ(c.bodies[0], "<a/>\n");
    EXPECT_EQ(c.infos[1].name, "appdata");
    EXPECT_EQ(c.infos[1].contentRange, "0-3/4");
    EXPECT_EQ(c.bodies[1], binary);
  }
}

TEST(Multipart, RefusesMalformedFraming) {
  const std::string b = "bnd";
  // Each body is fed in one call and must be refused in that call, not answered with a wish for
  // more. With a length of 2, "abc" leaves "c" where the delimiter should begin; the endless
  // header is 20000 bytes without a line end, which has to run into a bound instead of being
  // buffered on.
  struct Case {
    const char* what;
    std::string body;
  } cases[] = {
      {"no content length", "--bnd\r\nContent-Disposition: inline; name=\"x\"\r\n\r\nabc\r\n--bnd--\r\n"},
      {"no name", "--bnd\r\nContent-Length: 3\r\n\r\nabc\r\n--bnd--\r\n"},
      {"body longer than length", partOpen(b, "x", "t", 2) + "abc\r\n--bnd--\r\n"},
      {"junk before boundary", "hello--bnd\r\n"},
      {"bad delimiter tail", partOpen(b, "x", "t", 1) + "a\r\n--bndXX"},
      {"header line without colon", "--bnd\r\nnonsense\r\n\r\n"},
      {"negative length", "--bnd\r\nContent-Disposition: inline; name=\"x\"\r\nContent-Length: -1\r\n\r\n"},
      {"endless headers", "--bnd\r\n" + std::string(20000, 'a')},
  };
  for (const Case& c : cases) {
    Collected sink;
    MultipartDecoder d(b, sink);
    EXPECT_EQ(d.feed(c.body.data(), c.body.size()), MultipartDecoder::Status::Malformed) << c.what;
    EXPECT_FALSE(d.error().empty()) << c.what;
  }
}

TEST(Multipart, EnforcesPartSizeAndCountLimits) {
  const std::string b = "bnd";
  DecoderLimits limits;
  limits.maxPartBytes = 10;
  limits.maxParts = 2;
  Collected sink;
  // Declares 11 bytes against a limit of 10 and carries none of them, so the refusal has to come
  // from the declared length alone.
  std::string big = partOpen(b, "x", "t", 11);
  MultipartDecoder d(b, sink, limits);
  EXPECT_EQ(d.feed(big.data(), big.size()), MultipartDecoder::Status::Malformed);

  std::string many;
  // Three parts of one byte each against a limit of two. The first two are within the limit and
  // reach the sink before the third is refused, hence the two bodies expected below.
  for (int i = 0; i < 3; ++i) many += partOpen(b, "x", "t", 1) + "a" + std::string(partClose());
  Collected sink2;
  MultipartDecoder d2(b, sink2, limits);
  EXPECT_EQ(d2.feed(many.data(), many.size()), MultipartDecoder::Status::Malformed);
  EXPECT_EQ(sink2.bodies.size(), 2u);
}

// Header names and the tokens read from them are found in any case; the values keep theirs.
TEST(Multipart, ReadsPartHeadersInAnyCase) {
  // fileName stands before NAME on purpose: a search that took the first "name=" in any case would
  // stop inside fileName and give "f".
  const std::string body =
      "--bnd\r\nCONTENT-DISPOSITION: INLINE; fileName=\"f\"; NAME=\"Response\"\r\ncontent-type: A/B\r\n"
      "Content-LENGTH: 3\r\ncontent-range: BYTES 0-2/3\r\n\r\nabc\r\n--bnd--\r\n";
  Collected c;
  MultipartDecoder d("bnd", c);
  ASSERT_EQ(d.feed(body.data(), body.size()), MultipartDecoder::Status::Done) << d.error();
  ASSERT_EQ(c.infos.size(), 1u);
  EXPECT_EQ(c.infos[0].name, "Response");
  EXPECT_EQ(c.infos[0].contentType, "A/B");
  EXPECT_EQ(c.infos[0].length, 3u);
  // The unit is matched in any case and left out of the result: "BYTES 0-2/3" comes back as
  // "0-2/3".
  EXPECT_EQ(c.infos[0].contentRange, "0-2/3");
  EXPECT_EQ(c.bodies[0], "abc");
}

// An empty result means there is no usable boundary: the type is not multipart, the parameter is
// missing, or its value holds a line break. Quotes around a value are not part of it, and other
// parameters may come first.
TEST(Multipart, BoundaryFromContentType) {
  EXPECT_EQ(boundaryFromContentType("multipart/mixed; boundary=abc"), "abc");
  EXPECT_EQ(boundaryFromContentType("Multipart/Mixed; charset=x; boundary=\"q-1\""), "q-1");
  EXPECT_EQ(boundaryFromContentType("application/xml"), "");
  EXPECT_EQ(boundaryFromContentType("multipart/mixed; boundary=\"a\r\nb\""), "");
  EXPECT_EQ(boundaryFromContentType("multipart/mixed"), "");
}

namespace {

const std::string kCommon = "http://ns.test/ns/cmd/2008/07/common/";
const std::vector<Namespace> kVendor = {{"vzq", "http://ns.test/ns/cmd/2008/07/velmora/"}};

// Gathers what is easily lost on the way to XML and back: markup characters and a tab in an
// attribute, a line feed in a text, "]]>" inside CDATA, an empty element beside an empty CDATA
// section, and blanks at both ends of a text.
Document sampleDocument() {
  Document doc;
  doc.service = "media";
  doc.operation = "SendData";
  Node info("qolt:jobinfo", "");
  info.attributes = {{"jobID", "7"}, {"vzq:kind", "a\"<&>\tb"}};
  info.children.emplace_back("qolt:state", "printing & <drying>\nline two");
  doc.params.emplace_back("qolt:job_description", "data ]]> more ]]]> end", true);
  doc.params.push_back(info);
  doc.params.emplace_back("vzq:kqmode", "");
  doc.params.emplace_back("qolt:cdata_empty", "", true);
  doc.params.emplace_back("qolt:spaces", "  padded  ");
  return doc;
}

// An ASSERT leaves only the call it stands in, so it keeps the index in range here, while a
// mismatch among one node's children still lets its siblings be compared.
void expectSameNodes(const std::vector<Node>& a, const std::vector<Node>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].name, b[i].name);
    EXPECT_EQ(a[i].value, b[i].value) << a[i].name;
    EXPECT_EQ(a[i].cdata, b[i].cdata) << a[i].name;
    EXPECT_EQ(a[i].attributes, b[i].attributes) << a[i].name;
    expectSameNodes(a[i].children, b[i].children);
  }
}

}  // namespace

TEST(CommandDocument, WritesAndReadsBackTheSameTree) {
  Document doc = sampleDocument();
  std::string xml, error;
  ASSERT_TRUE(writeDocument(doc, kCommon, kVendor, xml, &error)) << error;
  EXPECT_NE(xml.find("xmlns:qolt=\"" + kCommon + "\""), std::string::npos);
  EXPECT_NE(xml.find("xmlns:vzq="), std::string::npos);
  // A CDATA section cannot contain "]]>", so the writer splits it across two sections: "]]" stays
  // in the first, "]]>" closes that, and the ">" opens the content of the next.
  EXPECT_NE(xml.find("]]]]><![CDATA[>"), std::string::npos);
  Document back;
  ASSERT_TRUE(parseDocument(xml, kVendor, back, &error)) << error << "\n" << xml;
  EXPECT_EQ(back.service, "media");
  EXPECT_EQ(back.operation, "SendData");
  expectSameNodes(back.params, doc.params);
}

// What the writer puts on the wire for the characters that need a reference, in a text and in an
// attribute value.
TEST(CommandDocument, WritesReferencesWhereTheCharactersNeedThem) {
  Document doc;
  doc.service = "print";
  doc.operation = "GetStatus";
  // The ampersand at the very end of the text, and the one at the very start of the attribute
  // value, cover references at the edges of a string.
  Node node("qolt:t", "a&b<c>d\"e\r\nf\tg&");
  node.attributes = {{"k", "&a&b<c>d\"e\r\nf\tg"}};
  doc.params.push_back(node);
  std::string xml;
  ASSERT_TRUE(writeDocument(doc, kCommon, kVendor, xml));
  // A carriage return needs a reference in both places, because an XML parser turns a literal one
  // into a line feed. Tab and line feed need one only in the attribute, where literal ones would
  // be read back as blanks, and the quote only there because it would end the value.
  EXPECT_NE(xml.find("<qolt:t k=\"&amp;a&amp;b&lt;c&gt;d&quot;e&#13;&#10;f&#9;g\">"
                     "a&amp;b&lt;c&gt;d\"e&#13;\nf\tg&amp;</qolt:t>"),
            std::string::npos)
      << xml;
}

// The host here is other.host while kVendor has ns.test, and the prefixes are c and v; the names
// must still come out under qolt and vzq, for attributes as for elements. A namespace that is not
// known, like urn:x, leaves the document's own prefix in place.
TEST(CommandDocument, NamesElementsByNamespaceNotByTheDocumentsPrefixes) {
  std::string xml =
      "<?xml version=\"1.0\"?><cmd xmlns:c=\"http://other.host/ns/cmd/2008/07/common/\" "
      "xmlns:v=\"http://other.host/ns/cmd/2008/07/velmora/\" xmlns:x=\"urn:x\"><c:contents>"
      "<c:operation>GetStatus</c:operation><c:param_set servicetype=\"print\">"
      "<c:status "
      "v:flag=\"1\">idle</c:status><v:kqmode>2</v:kqmode><x:other/></c:param_set></c:contents></cmd>";
  Document doc;
  std::string error;
  ASSERT_TRUE(parseDocument(xml, kVendor, doc, &error)) << error;
  ASSERT_EQ(doc.params.size(), 3u);
  EXPECT_EQ(doc.params[0].name, "qolt:status");
  EXPECT_EQ(doc.params[0].attributes[0].first, "vzq:flag");
  EXPECT_EQ(doc.params[1].name, "vzq:kqmode");
  EXPECT_EQ(doc.params[2].name, "x:other");
}

TEST(CommandDocument, RefusesHostileOrBrokenInput) {
  std::string deep = "<cmd xmlns:qolt=\"" + kCommon + "\"><qolt:contents><qolt:param_set servicetype=\"p\">";
  for (int i = 0; i < 40; ++i) deep += "<a>";
  for (int i = 0; i < 40; ++i) deep += "</a>";
  deep += "</qolt:param_set></qolt:contents></cmd>";
  std::string wide = "<cmd xmlns:qolt=\"" + kCommon + "\"><qolt:contents><qolt:param_set servicetype=\"p\">";
  for (int i = 0; i < 300; ++i) wide += "<a/>";
  wide += "</qolt:param_set></qolt:contents></cmd>";
  // Markup the tree limits never look at (outside param_set) must not grow the parser's tree.
  std::string outside = "<cmd xmlns:qolt=\"" + kCommon +
                        "\"><qolt:contents><qolt:param_set servicetype=\"p\"/>"
                        "</qolt:contents><junk>";
  for (int i = 0; i < 1000; ++i) outside += "<a/>";
  outside += "</junk></cmd>";
  std::string attributes = "<cmd xmlns:qolt=\"" + kCommon + "\"><qolt:contents/><junk";
  // The attribute names a0 to a999 are all different, since a repeated one would make the document
  // not well-formed and get it refused for that instead of for its number of attributes.
  for (int i = 0; i < 1000; ++i) attributes += " a" + std::to_string(i) + "=\"x\"";
  attributes += "/></cmd>";
  // The limits are given by position, so a changed order of the fields in ParseLimits would alter
  // these cases without an error. Each of the large texts is well past its bound: 300 siblings
  // against 100, or 106 bytes against 50.
  struct Case {
    const char* what;
    std::string xml;
    ParseLimits limits;
  } cases[] = {
      {"entity expansion",
       "<?xml version=\"1.0\"?><!DOCTYPE cmd [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>"
       "<cmd xmlns:qolt=\"" +
           kCommon +
           "\"><qolt:contents><qolt:param_set servicetype=\"p\"><x>&b;</x>"
           "</qolt:param_set></qolt:contents></cmd>",
       {}},
      {"external entity", "<?xml version=\"1.0\"?><!DOCTYPE cmd SYSTEM \"file:///etc/passwd\"><cmd/>", {}},
      {"not well-formed", "<cmd><qolt:contents><broken", {}},
      {"wrong root", "<other/>", {}},
      {"no contents", "<cmd/>", {}},
      {"too deep", deep, {}},
      {"too many nodes", wide, ParseLimits{64u << 20, 32, 100, 256}},
      {"too large", std::string(100, ' ') + "<cmd/>", ParseLimits{50, 32, 100, 256}},
      {"elements outside param_set", outside, ParseLimits{64u << 20, 32, 100, 256}},
      {"attributes outside param_set", attributes, ParseLimits{64u << 20, 32, 100, 256}},
  };
  for (const Case& c : cases) {
    Document doc;
    std::string error;
    EXPECT_FALSE(parseDocument(c.xml, kVendor, doc, &error, c.limits)) << c.what;
    // A refusal has to come with a message, whichever stage it comes from.
    EXPECT_FALSE(error.empty()) << c.what;
  }
  // Within the limits, close tags, namespace declarations and "=" in text are no reason to refuse.
  std::string fits = "<cmd xmlns:qolt=\"" + kCommon + "\"><qolt:contents><qolt:param_set servicetype=\"p\">";
  // 90 elements with one attribute each make 180, within the 200 allowed. Counting every "=" would
  // give 360, one from each tag and three from each text, and refuse a document that fits.
  for (int i = 0; i < 90; ++i) fits += "<a k=\"v\">x=y==</a>";
  fits += "</qolt:param_set></qolt:contents></cmd>";
  Document doc;
  EXPECT_TRUE(parseDocument(fits, kVendor, doc, nullptr, ParseLimits{64u << 20, 32, 200, 256}));
  EXPECT_EQ(doc.params.size(), 90u);
}

// Each thread reads every document with the same parser: nothing of one document (its entities,
// namespaces, failure, names) carries over to the next, also once the parser was made anew.
TEST(CommandDocument, ParserUsedAgainKeepsNothingOfTheDocumentBefore) {
  const std::string open =
      "<cmd xmlns:qolt=\"" + kCommon + "\"><qolt:contents><qolt:param_set servicetype=\"p\">";
  const std::string close = "</qolt:param_set></qolt:contents></cmd>";
  Document doc;
  std::string error;
  // Declares the entity b and is refused. The next document uses b without declaring it, so it
  // could be read only if the declaration had outlived its document.
  EXPECT_FALSE(parseDocument(
      "<?xml version=\"1.0\"?><!DOCTYPE cmd [<!ENTITY b \"bb\">]>" + open + "<x>&b;</x>" + close, kVendor,
      doc, &error));
  EXPECT_FALSE(parseDocument(open + "<x>&b;</x>" + close, kVendor, doc, &error))
      << "entity of the last document";
  // Breaks off while v is bound to urn:v, which puts both a failure and an old binding behind the
  // next document; that one binds v to the vendor namespace and must come out as vzq:x.
  EXPECT_FALSE(parseDocument("<cmd xmlns:v=\"urn:v\"><broken", kVendor, doc, &error));
  ASSERT_TRUE(parseDocument(
      open + "<v:x xmlns:v=\"" + kVendor[0].uri + "\" k=\"1 &amp; 2 &#38;#38; &lt;\">a &amp; b</v:x>" + close,
      kVendor, doc, &error))
      << error;
  ASSERT_EQ(doc.params.size(), 1u);
  EXPECT_EQ(doc.params[0].name, "vzq:x");
  EXPECT_EQ(doc.params[0].value, "a & b");
  // References are replaced exactly once: "&#38;#38;" gives "&" followed by the plain characters
  // "#38;", and the result is not decoded again.
  EXPECT_EQ(doc.params[0].attributes,
            (std::vector<std::pair<std::string, std::string>>{{"k", "1 & 2 &#38; <"}}));
  // An undeclared prefix stays as it stands (libxml2 reads it as part of the name).
  ASSERT_TRUE(parseDocument(open + "<v:x/>" + close, kVendor, doc, &error)) << error;
  EXPECT_EQ(doc.params.at(0).name, "v:x") << "prefix of the last document";
  // More names than one parser keeps: 30 documents of 200 names never met before.
  for (int d = 0; d < 30; ++d) {
    // Element names run from n0 to n5999 without a repeat, while the attribute names a0 to a199
    // return in each document. The checks look at the last element, so a name mixed up late in a
    // document shows.
    std::string xml = open;
    for (int i = 0; i < 200; ++i)
      xml += "<n" + std::to_string(d * 200 + i) + " a" + std::to_string(i) + "=\"v\"/>";
    ASSERT_TRUE(parseDocument(xml + close, kVendor, doc, &error)) << d << " " << error;
    ASSERT_EQ(doc.params.size(), 200u);
    EXPECT_EQ(doc.params[199].name, "n" + std::to_string(d * 200 + 199));
    EXPECT_EQ(doc.params[199].attributes.at(0).first, "a199");
  }
}

// libxml2 prints encoding errors to the thread's generic handler whatever the parse options say.
TEST(CommandDocument, UndecodableAnswersLeaveStderrAlone) {
  // Does nothing when called; it and the address of context serve only as values to recognize
  // after the parse.
  static void (*const mine)(void*, xmlErrorPtr) = [](void*, xmlErrorPtr) {};
  int context = 0;
  // Claims four bytes to a character but is written with one, so the text cannot be decoded as
  // declared.
  const std::string xml =
      std::string("<?xml version=\"1.0\" encoding=\"UCS-4\"?><cmd/>") + "\xff\xff\xff\xff";
  Document doc;
  std::string error;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(parseDocument(xml, kVendor, doc, &error));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(error.empty());

  // The caller's own handler is put back.
  xmlSetStructuredErrorFunc(&context, mine);
  EXPECT_FALSE(parseDocument(xml, kVendor, doc, &error));
  EXPECT_EQ(xmlStructuredError, mine);
  EXPECT_EQ(xmlStructuredErrorContext, &context);
  // Takes the handler out again, because its context is a local variable of this test and would
  // otherwise be left dangling for the tests after it.
  xmlSetStructuredErrorFunc(nullptr, nullptr);
}

TEST(CommandDocument, RefusesToWriteWhatXmlCannotCarry) {
  // In order: a control character that XML 1.0 excludes, bytes that occur in no UTF-8 text, an
  // overlong form of zero, and the surrogate U+D800. A reference would not help with the first, as
  // XML 1.0 forbids that character in either form.
  const char* badValues[] = {"bell\x07", "\xff\xfe", "\xc0\x80", "\xed\xa0\x80"};
  for (const char* v : badValues) {
    Document doc;
    doc.service = "print";
    doc.operation = "GetStatus";
    doc.params.emplace_back("qolt:x", v);
    std::string xml;
    EXPECT_FALSE(writeDocument(doc, kCommon, kVendor, xml));
  }
  // The names are empty, start with a digit, hold a blank or markup, have two colons, or lack the
  // part before or after the colon.
  const char* badNames[] = {"", "1abc", "a b", "a:b:c", ":a", "a:", "a<b"};
  for (const char* n : badNames) {
    Document doc;
    doc.params.emplace_back(n, "v");
    std::string xml;
    EXPECT_FALSE(writeDocument(doc, kCommon, kVendor, xml)) << n;
  }
  // Service and operation stay empty here, as with the bad names above, and writing succeeds, so
  // it is the names that get those documents refused. The text holds characters of two, three and
  // four bytes.
  Document ok;
  ok.params.emplace_back("qolt:text", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x96\xa8");
  std::string xml;
  EXPECT_TRUE(writeDocument(ok, kCommon, kVendor, xml));
}

// Damaged answers (bytes changed, cut, repeated) fed in random pieces: the decoder and the document
// reader end with a status, never read past what a part declared, and never crash.
TEST(WireRobustness, DamagedAnswersFedInRandomPiecesAreRefusedOrReadSafely) {
  const std::string b = "qolt-robustness";
  Document doc;
  doc.service = "print";
  doc.operation = "GetStatusResponse";
  doc.params.emplace_back("qolt:response", "OK");
  doc.params.emplace_back("qolt:status", "idle");
  doc.params.back().attributes.emplace_back("vzq:flag", "1");
  std::string xml;
  ASSERT_TRUE(writeDocument(doc, kCommon, kVendor, xml));
  // The binary part starts with a zero byte, so its length is given explicitly, and it ends in the
  // two bytes with which a delimiter begins, which must still count as data.
  const std::string valid =
      partOpen(b, "interim", "application/xml", xml.size()) + xml + std::string(partClose()) +
      partOpen(b, "response", "application/xml", xml.size()) + xml + std::string(partClose()) +
      partOpen(b, "appdata", "application/octet-stream", 8) + std::string("\x00\x01\x02\x03\xff\xfe\r\n", 8) +
      std::string(partClose()) + bodyClose(b);
  {  // every damaged copy starts from a body that reads whole
    Collected whole;
    MultipartDecoder decoder(b, whole);
    ASSERT_EQ(decoder.feed(valid.data(), valid.size()), MultipartDecoder::Status::Done);
    ASSERT_EQ(whole.bodies.size(), 3u);
    EXPECT_EQ(whole.bodies[2], std::string("\x00\x01\x02\x03\xff\xfe\r\n", 8));
  }
  // The seed is fixed and the generator's sequence is set by the C++ standard, so the round number
  // in a failure is enough to get the same damage again.
  std::mt19937 random(20240611);
  for (int round = 0; round < 3000; ++round) {
    std::string body = valid;
    // One to four edits. The loop also ends when a cut leaves nothing, because the position is
    // taken modulo the size.
    for (int edits = 1 + int(random() % 4); edits > 0 && !body.empty(); --edits) {
      const size_t at = random() % body.size();
      switch (random() % 4) {
        case 0: body[at] = char(random()); break;
        case 1: body.resize(at); break;
        // Repeats up to 63 bytes. substr() makes a copy first, so the string is not inserted from
        // itself, and it stops at the end when fewer bytes are left.
        case 2: body.insert(at, body.substr(at, random() % 64)); break;
        case 3: body.erase(at, random() % 16); break;
      }
    }
    struct Checked : Collected {
      bool onPartData(const char* d, size_t n) override {
        Collected::onPartData(d, n);
        return bodies.back().size() <= infos.back().length;
      }
    } parts;
    DecoderLimits limits;
    // An edit can change the digits of a Content-Length, so the size a part may declare is bounded
    // at 65536 bytes.
    limits.maxPartBytes = 1 << 16;
    MultipartDecoder decoder(b, parts, limits);
    // Pieces of 1 to 97 bytes, until the body is used up or the decoder reaches a final status. A
    // body cut short may well end with NeedMore.
    for (size_t at = 0; at < body.size() && decoder.status() == MultipartDecoder::Status::NeedMore;) {
      const size_t n = std::min(body.size() - at, size_t(1 + random() % 97));
      decoder.feed(body.data() + at, n);
      at += n;
    }
    // The sink returns false only when a body outgrows its declared length, so no damage may lead
    // to Stopped. The other statuses are all acceptable here.
    ASSERT_NE(decoder.status(), MultipartDecoder::Status::Stopped) << "round " << round;
    for (size_t i = 0; i < parts.infos.size(); ++i) {
      // At most, not exactly, the declared length: a cut body can leave its last part unfinished.
      ASSERT_LE(parts.bodies[i].size(), parts.infos[i].length) << "round " << round;
      Document read;
      // The result is ignored, since damaged XML may be read or refused; what counts is that the
      // call returns. Binary data reaches the parser too when an edit has changed the name of its
      // part.
      if (parts.infos[i].name != "appdata") parseDocument(parts.bodies[i], kVendor, read);
    }
  }
}

}  // namespace velmora::qoltwire::test
