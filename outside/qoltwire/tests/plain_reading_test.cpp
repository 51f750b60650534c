// The plain reader against libxml2: what it reads must come out as libxml2 reads it, and whatever
// it cannot vouch for goes to libxml2 unchanged.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plain_xml.h"
#include "reading_outcome.h"

namespace velmora::qoltwire::test {

namespace {

// Builds command documents as strings and puts each to two separate questions. readsPlainly() asks
// the tokenizer alone whether it accepts the text; expectSameAsLibxml2() reads the text through
// the usual entry point and through libxml2 alone, and compares everything the two hand back.
// Neither is enough by itself: equal readings do not tell which reader did the work, and
// acceptance says nothing about the result. One table therefore holds texts that must be accepted,
// another texts that must be declined, and both compare the readings as well.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n";
// Leaves cmd, qolt:contents and qolt:param_set open, with kClose closing the three in reverse
// order, so whatever stands between the two strings becomes the content of param_set. A test that
// uses kOpen without kClose has a document that is not well-formed.
const std::string kOpen =
    "<cmd xmlns:qolt=\"http://www.velmora.example/ns/cmd/2008/07/common/\" "
    "xmlns:vzq=\"http://www.velmora.example/ns/cmd/2008/07/velmora/\"><qolt:contents>"
    "<qolt:operation>GetStatusResponse</qolt:operation><qolt:param_set servicetype=\"print\">";
const std::string kClose = "</qolt:param_set></qolt:contents></cmd>";
// The cases below bind urn:test:t to x, to q and as a default namespace, but not to t, so it can
// be recognized only by its URI.
const std::vector<Namespace> kNamespaces = {{"vzq", "http://www.velmora.example/ns/cmd/2008/07/velmora/"},
                                            {"t", "urn:test:t"}};

std::string answer(const std::string& params) { return kDeclaration + kOpen + params + kClose; }

struct Case {
  const char* what;
  std::string text;
};

// Compares whole Readings, error text and event list included, so a document that both routes
// refuse has to be refused in the same words and leave the same events behind. The limits go to
// both routes alike.
void expectSameAsLibxml2(const Case& c, const ParseLimits& limits = {}) {
  const Reading plain = readDocument(c.text, false, kNamespaces, limits);
  const Reading libxml2 = readDocument(c.text, true, kNamespaces, limits);
  EXPECT_EQ(plain, libxml2) << c.what << "\n"
                            << c.text << "\nplain: " << plain.error << "\nlibxml2: " << libxml2.error;
}

// Asks only about the form of the text, not whether it is a usable command:
// "<answer><x/></answer>" counts as plain although its root is not cmd.
bool readsPlainly(const std::string& text) {
  plainxml::Document document;
  return plainxml::tokenize(text, document);
}

}  // namespace

// The table also holds plain documents that are not complete commands, with another root or
// without contents. The tokenizer has to accept them all the same, and the verdict on them has to
// match libxml2's.
TEST(PlainReading, ReadsPrintersAnswersAsLibxml2Does) {
  const Case cases[] = {
      {"a status answer",
       answer("<qolt:response>OK</qolt:response><qolt:status>idle</qolt:status><qolt:marker_info><qolt:ink>"
              "<qolt:color>cyan</qolt:color><qolt:level>82</qolt:level><vzq:tca>C1</vzq:tca></qolt:ink>"
              "</qolt:marker_info><qolt:currentpapertype "
              "physicalinputbin=\"proll1\">plain</qolt:currentpapertype>"
              "<vzq:eid_attribute>E-0000</vzq:eid_attribute>")},
      {"no declaration, blanks laid out",
       kOpen + "\n  <qolt:a>1</qolt:a>\n  <qolt:b>\n    <qolt:c/>\n  </qolt:b>\n" + kClose + "\n\n"},
      {"declaration variants",
       "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>" + kOpen + "<qolt:a/>" + kClose},
      {"references in text and values",
       answer("<qolt:a k=\"&lt;&gt;&amp;&quot;&apos;&#38;&#x26;&#60;&#9;&#10;&#13;\" "
              "j=\"&amp;#38;\">&lt;&gt;&amp;&quot;&apos;"
              "&#38;&#x41;&#128512;&#13;</qolt:a>")},
      {"blanks in values folded, the other quote kept",
       answer("<qolt:a k=\"a\tb\nc 'd'\" j='say \"x\"'>t</qolt:a>")},
      {"characters beyond ASCII",
       answer("<qolt:name k=\"\xC3\xA9t\xC3\xA9\">\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x96\xA8</qolt:name>")},
      {"namespaces by URI, not prefix",
       "<cmd xmlns:c=\"http://other.host/ns/cmd/2008/07/common/\" xmlns:x=\"urn:test:t\"><c:contents>"
       "<c:operation>Op</c:operation><c:param_set servicetype=\"media\"><c:a x:k=\"1\" k=\"2\"><x:b/></c:a>"
       "</c:param_set></c:contents></cmd>"},
      {"a default namespace, and a prefix bound again below",
       "<cmd xmlns=\"http://www.velmora.example/ns/cmd/2008/07/common/\"><contents><operation>Op</operation>"
       "<param_set servicetype=\"p\"><a xmlns:q=\"urn:test:t\"><q:b/></a><c xmlns:q=\"urn:other\"><q:b/></c>"
       "<d xmlns=\"urn:test:t\"><e/></d></param_set></contents></cmd>"},
      {"an unprefixed root outside every namespace, with its children elsewhere",
       "<cmd><qolt:contents xmlns:qolt=\"http://www.velmora.example/ns/cmd/2008/07/common/\">"
       "<qolt:operation>Op</qolt:operation><qolt:param_set servicetype=\"p\"><x/></qolt:param_set>"
       "</qolt:contents></cmd>"},
      {"elements outside param_set, and a second one",
       kDeclaration + "<cmd xmlns:qolt=\"http://www.velmora.example/ns/cmd/2008/07/common/\"><qolt:contents>"
                      "<qolt:other><qolt:x>1</qolt:x></qolt:other><qolt:operation>Op</qolt:operation>"
                      "<qolt:param_set servicetype=\"a\"><qolt:a/></qolt:param_set>"
                      "<qolt:param_set servicetype=\"b\"><qolt:b/></qolt:param_set></qolt:contents></cmd>"},
      {"blanks inside tags", kOpen + "<qolt:a  k = \"1\"\n\tj='2' ></qolt:a ><qolt:b />" + kClose},
      {"a root other than cmd", "<answer><x/></answer>"},
      {"no contents", "<cmd xmlns:qolt=\"urn:x\"><qolt:other/></cmd>"},
  };
  // The checks are EXPECTs, so one failing case does not hide those after it; the case's
  // description in the message tells them apart.
  for (const Case& c : cases) {
    EXPECT_TRUE(readsPlainly(c.text)) << c.what;
    expectSameAsLibxml2(c);
  }
  // Equal readings would also result if both routes went wrong in the same way, so the first case
  // is held against literal values too.
  const Reading status = readDocument(cases[0].text, false, kNamespaces);
  ASSERT_TRUE(status.parsed) << status.error;
  EXPECT_EQ(status.service, "print");
  EXPECT_EQ(status.operation, "GetStatusResponse");
  // Events stand in document order. The number after a name is its count of attributes, which
  // follow before anything else of that element, and the text comes only with the close:
  // "<qolt:level>82</qolt:level>" gives "open qolt:level 0", then "close 82". The two closes
  // without text belong to qolt:ink and then qolt:marker_info, which hold only elements.
  const std::vector<std::string> expected = {"open qolt:response 0",
                                             "close OK",
                                             "open qolt:status 0",
                                             "close idle",
                                             "open qolt:marker_info 0",
                                             "open qolt:ink 0",
                                             "open qolt:color 0",
                                             "close cyan",
                                             "open qolt:level 0",
                                             "close 82",
                                             "open vzq:tca 0",
                                             "close C1",
                                             "close ",
                                             "close ",
                                             "open qolt:currentpapertype 1",
                                             "attribute physicalinputbin=proll1",
                                             "close plain",
                                             "open vzq:eid_attribute 0",
                                             "close E-0000"};
  EXPECT_EQ(status.events, expected);
}

// The events are compared along with the error, so at a limit the two routes must agree on what
// the sink is left holding, not just on the refusal.
TEST(PlainReading, LimitsApplyAsWithLibxml2) {
  ParseLimits limits;
  limits.maxNodes = 3;
  expectSameAsLibxml2({"more nodes than allowed", answer("<qolt:a k=\"1\"><qolt:b/><qolt:c/></qolt:a>")},
                      limits);
  // Back to the defaults first, so the node limit of 3 plays no part in the depth case, where a, b
  // and c nest three deep against a limit of 2.
  limits = {};
  limits.maxDepth = 2;
  expectSameAsLibxml2({"deeper than allowed", answer("<qolt:a><qolt:b><qolt:c/></qolt:b></qolt:a>")}, limits);
}

// Some of these texts are well-formed XML outside the plain form, such as the comment and the
// CDATA section; others are errors for libxml2 too. The test need not say which is which, because
// the comparison covers both outcomes.
TEST(PlainReading, LeavesEverythingElseToLibxml2) {
  // With cmd, qolt:contents and qolt:param_set around them, the 201 nested elements put the
  // innermost at level 204. The text is otherwise plain, so depth is the only reason to decline
  // it.
  std::string deep = kOpen;
  for (int i = 0; i < 201; ++i) deep += "<a>";
  for (int i = 0; i < 201; ++i) deep += "</a>";
  deep += kClose;
  // Where a case has several faults of one kind, each alone would do: in the malformed UTF-8, C3
  // lacks its continuation byte and E0 80 80 is an overlong form. The zero byte is appended as a
  // character, because a string built from a literal would end there.
  const Case cases[] = {
      {"a comment", answer("<!-- c --><qolt:a/>")},
      // Declined only once every parameter has been read: what was read before is not kept twice.
      {"a comment after the parameters",
       answer("<qolt:a k=\"1\">x<qolt:b/></qolt:a><qolt:c>y</qolt:c><!-- c -->")},
      {"CDATA", answer("<qolt:a><![CDATA[x]]></qolt:a>")},
      {"a processing instruction", answer("<?pi x?>")},
      {"a document type", "<!DOCTYPE cmd [<!ENTITY e \"x\">]>" + kOpen + "<qolt:a>&e;</qolt:a>" + kClose},
      {"a carriage return", answer("<qolt:a>1\r\n2</qolt:a>")},
      {"another encoding",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + kOpen + "<qolt:a>\xE9</qolt:a>" + kClose},
      {"a byte order mark", "\xEF\xBB\xBF" + answer("")},
      {"version 1.1", "<?xml version=\"1.1\"?>" + kOpen + kClose},
      {"a declaration not at the start", " " + answer("")},
      {"a name beyond ASCII", answer("<qolt:\xC3\xA9t\xC3\xA9/>")},
      {"an undeclared prefix", answer("<nope:a/>")},
      {"an attribute given twice", answer("<qolt:a k=\"1\" k=\"2\"/>")},
      {"an attribute given twice through two prefixes",
       answer("<qolt:a xmlns:p=\"urn:x\" xmlns:q=\"urn:x\" p:k=\"1\" q:k=\"2\"/>")},
      {"a prefix declared twice", answer("<qolt:a xmlns:p=\"urn:x\" xmlns:p=\"urn:y\"/>")},
      {"an empty namespace name", answer("<qolt:a xmlns:p=\"\"/>")},
      {"the xml prefix", answer("<qolt:a xml:lang=\"en\"/>")},
      {"attributes not apart", answer("<qolt:a k=\"1\"j=\"2\"/>")},
      {"a mismatched end tag", answer("<qolt:a></qolt:b>")},
      {"an end tag that runs on", answer("<qolt:a></qolt:ab>")},
      {"unterminated", kDeclaration + kOpen + "<qolt:a>"},
      {"text after the root", answer("") + "x"},
      {"a second root", answer("") + "<cmd/>"},
      {"]]> in text", answer("<qolt:a>]]></qolt:a>")},
      {"an unknown entity", answer("<qolt:a>&nbsp;</qolt:a>")},
      {"a bare ampersand", answer("<qolt:a>a & b</qolt:a>")},
      {"a reference to no character", answer("<qolt:a>&#0;&#xFFFE;</qolt:a>")},
      {"a reference too long", answer("<qolt:a>&#00000000065;</qolt:a>")},
      {"a control character", answer(std::string("<qolt:a>\x01</qolt:a>"))},
      {"a zero byte", answer(std::string("<qolt:a>") + '\0' + "</qolt:a>")},
      {"malformed UTF-8", answer("<qolt:a>\xC3\x28 \xE0\x80\x80</qolt:a>")},
      {"a surrogate in UTF-8", answer("<qolt:a>\xED\xA0\x80</qolt:a>")},
      {"< in a value", answer("<qolt:a k=\"<\"/>")},
      {"an unquoted value", answer("<qolt:a k=1/>")},
      {"deeper than the plain reader goes", deep},
      {"empty", ""},
      {"only a declaration", kDeclaration},
  };
  for (const Case& c : cases) {
    // Declining is checked on its own, since the comparison below would also pass if the tokenizer
    // had read the text and got it right.
    EXPECT_FALSE(readsPlainly(c.text)) << c.what;
    expectSameAsLibxml2(c);
  }
}

}  // namespace velmora::qoltwire::test
