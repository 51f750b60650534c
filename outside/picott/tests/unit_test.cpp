// Addresses, settings and request records of the transport, without a printer.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "address.h"
#include "cmdspec_tree.h"
#include "settings.h"

namespace velmora::picott::test {

TEST(Address, BuildsTheCommandUrl) {
  struct Case {
    const char* address;
    uint32_t nic;
    const char* url;
  } cases[] = {
      {"127.0.0.5", 0, "http://127.0.0.5:80/qolt"},
      {"127.0.0.5:8631", 0, "http://127.0.0.5:8631/qolt"},
      {"printer-3.local", 0, "http://printer-3.local:80/qolt"},
      {"::1", 0, "http://[::1]:80/qolt"},
      {"[::1]", 0, "http://[::1]:80/qolt"},
      {"[::1]:8631", 0, "http://[::1]:8631/qolt"},
      {"fe80::1", 4, "http://[fe80::1%254]:80/qolt"},
      {"fe80::1%eth0", 4, "http://[fe80::1%25eth0]:80/qolt"},
  };
  for (const Case& c : cases) {
    std::string url;
    ASSERT_TRUE(commandUrl(c.address, 80, c.nic, url)) << c.address;
    EXPECT_EQ(url, c.url);
  }
  // Each entry breaks one rule: no host, a port of 0, a port above 65535, text after the port, a
  // path, a user part, a space, a bracket left open, text after a closed bracket, a query, a
  // fragment, an empty zone, and a colon with no port behind it.
  for (const char* bad : {"", "127.0.0.1:0", "127.0.0.1:70000", "127.0.0.1:80x", "host/path", "user@host",
                          "a b", "[::1", "[::1]x", "127.0.0.1?x", "h#f", "fe80::1%", "[::1]:"}) {
    std::string url;
    EXPECT_FALSE(commandUrl(bad, 80, 0, url)) << bad;
  }
}

TEST(Settings, ReadsTheFileFormAndIgnoresBadValues) {
  TransportSettings s;
  // The text mixes the accepted forms: a comment line, spaces around the equals sign or none, and
  // a comment after a value. A bad value or an unknown key does not stop the lines around it from
  // being applied.
  applySettingsText(
      "# transport\ndefault_port = 8631\nconnect_timeout_ms=1500 # short\n"
      "answer_timeout_ms = nonsense\nmax_answer_bytes = 12\nunknown = 1\n",
      s);
  EXPECT_EQ(s.defaultPort, 8631);
  EXPECT_EQ(s.connectTimeoutMs, 1500u);
  EXPECT_EQ(s.answerTimeoutMs, 60000u);              // not a number: default kept
  EXPECT_EQ(s.maxAnswerBytes, uint64_t(256) << 20);  // below the minimum: default kept

  setenv("VELMORA_PICOTT_ANSWER_TIMEOUT_MS", "250", 1);
  // 99999 does not fit a 16-bit port. The expected 80 shows that it is refused, not cut down to
  // 34463, and that the valid timeout beside it still counts.
  setenv("VELMORA_PICOTT_DEFAULT_PORT", "99999", 1);
  TransportSettings fromEnv = loadSettings();
  EXPECT_EQ(fromEnv.answerTimeoutMs, 250u);
  EXPECT_EQ(fromEnv.defaultPort, 80);
}

// Each step repairs the previous defect before adding the next, so every refusal has a single
// cause. The record only borrows the local node and string literals, so it must not be given to
// freeRecord.
TEST(RequestRecord, RefusesMalformedRecords) {
  tagXmlElemKeyValue node{};
  node.pName = const_cast<char*>("qolt:x");
  // The zeroed node has a null child array, so a reader trusting the count alone would follow a
  // null pointer.
  node.childNum = 2;  // with no array
  tagCmdSpec rec{};
  std::strcpy(rec.service, "print");
  std::strcpy(rec.operation, "GetStatus");
  rec.pParamSet = &node;
  rec.paramSetNum = 1;
  velmora::qoltwire::Document doc;
  EXPECT_EQ(documentFromRecord(rec, doc), PICOTT_E_PARAMETER);

  node.childNum = 0;
  node.pName = nullptr;
  EXPECT_EQ(documentFromRecord(rec, doc), PICOTT_E_PARAMETER);

  node.pName = const_cast<char*>("qolt:x");
  // Every byte of the fixed array is filled, so a plain string read would run past its end; the
  // conversion has to look for the terminator within the array.
  std::memset(rec.service, 'a', sizeof(rec.service));  // not terminated
  EXPECT_EQ(documentFromRecord(rec, doc), PICOTT_E_PARAMETER);

  std::strcpy(rec.service, "print");
  std::string xml;
  // This name is a valid pointer to terminated text, but its spaces cannot stand in an XML element
  // name, so the refusal is checked where the text is produced.
  node.pName = const_cast<char*>("not a name");
  EXPECT_EQ(xmlFromRecord(rec, {}, xml), PICOTT_E_PARAMETER);
}

TEST(AnswerRecord, HoldsTheTreeAndDataUntilFreed) {
  velmora::qoltwire::Document doc;
  doc.service = "print";
  doc.operation = "GetStatusResponse";
  velmora::qoltwire::Node info("qolt:jobinfo", "");
  info.attributes = {{"jobID", "12"}};
  info.children.emplace_back("qolt:state", "done");
  doc.params = {velmora::qoltwire::Node("qolt:response", "OK"), info};
  AnswerData data;
  // The embedded zero byte shows that data is carried by length: a string copy would stop after
  // "a", hence the size check and memcmp below.
  ASSERT_TRUE(data.append("a\0b", 3));
  tagCmdSpec rec{};
  ASSERT_EQ(recordFromDocument(doc, &data, rec), 0u);
  EXPECT_STREQ(rec.service, "print");
  ASSERT_EQ(rec.paramSetNum, 2u);
  EXPECT_STREQ(rec.pParamSet[1].pAttrs[0].pValue, "12");
  EXPECT_STREQ(rec.pParamSet[1].pChildren[0].pValue, "done");
  ASSERT_EQ(rec.appDataSize, 3u);
  EXPECT_EQ(std::memcmp(rec.pAppData, "a\0b", 3), 0);
  freeRecord(rec);

  doc.service = std::string(300, 's');  // does not fit the record
  // An answer that cannot be held reports an invalid response, whereas the caller's own bad
  // records above report a parameter error. Null data is accepted as well.
  EXPECT_EQ(recordFromDocument(doc, nullptr, rec), PICOTT_E_INVALID_RESPONSE);
}

// The text of a node tree, every field shown, so that two trees compare as texts.
std::string dump(const tagXmlElemKeyValue* nodes, uint32_t count) {
  std::string out;
  for (uint32_t i = 0; i < count; ++i) {
    const tagXmlElemKeyValue& n = nodes[i];
    // Null and empty strings print differently, so a tree with one in place of the other does not
    // compare equal. Attributes are nodes of the same type and go through the same recursion,
    // which ends at a count of 0: attribute a="1" prints as "<a|1|0[]{}>".
    out += std::string("<") + (n.pName ? n.pName : "(null)") + "|" + (n.pValue ? n.pValue : "(null)") + "|" +
           std::to_string(n.cdata) + "[" + dump(n.pAttrs, n.attrNum) + "]{" + dump(n.pChildren, n.childNum) +
           "}>";
  }
  return out;
}

std::string dump(const tagCmdSpec& rec) {
  // The application data is not part of the text, so comparing dumps covers the header names and
  // the parameter tree only.
  return std::string(rec.service) + "/" + rec.operation + ":" + dump(rec.pParamSet, rec.paramSetNum);
}

// An answer read straight into its record is the record made from the Document parseDocument reads:
// names, values, CDATA, layout text, attributes, nesting, and the same refusals.
TEST(AnswerRecord, ReadStraightFromTheTextAsFromItsDocument) {
  const std::string open =
      "<?xml version=\"1.0\"?><cmd xmlns:qolt=\"http://x/ns/cmd/2008/07/common/\" "
      "xmlns:v=\"http://x/ns/cmd/2008/07/velmora/\" xmlns:o=\"urn:other\"><qolt:contents>"
      "<qolt:operation>GetStatusResponse</qolt:operation><qolt:param_set servicetype=\"print\">";
  const std::string close = "</qolt:param_set></qolt:contents></cmd>";
  // Names are rewritten by namespace address, not by the prefix in the text: "v:tca" is expected
  // as "vzq:tca", while "o:b", whose address is not listed, keeps its prefix.
  const std::vector<velmora::qoltwire::Namespace> ns = {{"vzq", "http://x/ns/cmd/2008/07/velmora/"}};
  velmora::qoltwire::ParseLimits small;
  // The cases using these limits nest three and then four elements, give one element three
  // attributes, and put seven siblings in a row.
  small.maxNodes = 6;
  small.maxDepth = 3;
  small.maxAttributes = 2;
  const struct {
    std::string xml;
    velmora::qoltwire::ParseLimits limits;
  } cases[] = {
      {open + close, {}},
      {open + "<qolt:response>OK</qolt:response><qolt:status>idle</qolt:status>" + close, {}},
      {open +
           "<qolt:marker_info>\n  <qolt:ink><qolt:color>cyan</qolt:color><v:tca>C1</v:tca></qolt:ink>\n"
           "  <qolt:ink a=\"1\" o:b=\"x&amp;y\"/>text after<qolt:e/></qolt:marker_info>" +
           close,
       {}},
      {open + "<qolt:item id=\"7\"><![CDATA[ <raw> ]]><qolt:summary> s </qolt:summary></qolt:item>" + close,
       {}},
      {open + "<qolt:item>  <![CDATA[]]>  <x/></qolt:item><plain>a&lt;b</plain>" + close, {}},
      {open + "<a><b><c>deep</c></b></a>" + close, small},
      {open + "<a><b><c><d>too deep</d></c></b></a>" + close, small},
      {open + "<a x=\"1\" y=\"2\" z=\"3\"/>" + close, small},
      {open + "<a/><b/><c/><d/><e/><f/><g/>" + close, small},
      {open + "<a><b>" + close, {}},
      {"<other/>", {}},
  };
  for (const auto& c : cases) {
    velmora::qoltwire::Document doc;
    // parseDocument is the reference. No outcome is written down per case; the direct reader only
    // has to accept and refuse the same texts under the same limits.
    const bool parsed = velmora::qoltwire::parseDocument(c.xml, ns, doc, nullptr, c.limits);
    AnswerRecord direct;
    const ReadAnswer read = readAnswerRecord(c.xml, ns, c.limits, direct, nullptr);
    ASSERT_EQ(read.parsed, parsed) << c.xml;
    if (!parsed) {
      // A refusal may come after some nodes were already read, yet no partial tree may show in the
      // record.
      EXPECT_EQ(direct.get().pParamSet, nullptr) << c.xml;
      continue;
    }
    EXPECT_EQ(read.headerCode, 0u);
    tagCmdSpec fromDocument{};
    ASSERT_EQ(recordFromDocument(doc, nullptr, fromDocument), 0u);
    EXPECT_EQ(dump(direct.get()), dump(fromDocument)) << c.xml;
    freeRecord(fromDocument);
  }
  // The layout of one nested answer, field by field.
  AnswerRecord nested;
  ASSERT_TRUE(readAnswerRecord(cases[2].xml, ns, {}, nested, nullptr).parsed);
  // An element's value joins the text pieces around its children in order, so the two line breaks
  // with their indents come before "text after". The entity in "x&amp;y" is resolved to a plain
  // ampersand.
  EXPECT_EQ(dump(nested.get()),
            "print/GetStatusResponse:<qolt:marker_info|\n  \n  text after|0[]{"
            "<qolt:ink||0[]{<qolt:color|cyan|0[]{}><vzq:tca|C1|0[]{}>}>"
            "<qolt:ink||0[<a|1|0[]{}><o:b|x&y|0[]{}>]{}><qolt:e||0[]{}>}>");

  // A service that does not fit the record: its parameters are read, the header is refused.
  AnswerRecord record;
  // The seven characters replaced are the word print with both quotes. The copy leaves the shared
  // opening text unchanged.
  const std::string longService =
      std::string(open).replace(open.find("\"print\""), 7, "\"" + std::string(300, 's') + "\"");
  const ReadAnswer read = readAnswerRecord(longService + "<a>1</a>" + close, ns, {}, record, nullptr);
  ASSERT_TRUE(read.parsed);
  EXPECT_EQ(read.headerCode, PICOTT_E_INVALID_RESPONSE);
  ASSERT_NE(findParam(record.get(), "a"), nullptr);
  EXPECT_EQ(findParam(record.get(), "A"), nullptr);  // exact names, unlike the command layer's readers
}

// Answers read one after another on a thread share nothing: a large one, one refused half way and
// small ones, each read as its own Document gives it.
TEST(AnswerRecord, EachAnswerIsReadAfreshAfterAnyBefore) {
  const std::string open =
      "<?xml version=\"1.0\"?><cmd xmlns:qolt=\"http://x/ns/cmd/2008/07/common/\"><qolt:contents>"
      "<qolt:operation>GetStatusResponse</qolt:operation><qolt:param_set servicetype=\"print\">";
  const std::string close = "</qolt:param_set></qolt:contents></cmd>";
  std::string large;
  // This makes 1500 elements with one child each, 3000 in all, with 60000 characters of level
  // text, so that the small answers read afterwards would reveal leftovers.
  for (int i = 0; i < 1500; ++i)
    large += "<qolt:ink n=\"" + std::to_string(i) + "\"><qolt:level>" + std::string(40, 'x') +
             "</qolt:level></qolt:ink>";
  velmora::qoltwire::ParseLimits few;
  // The refused answer below has five elements, "a" and its four children, against this limit of
  // three.
  few.maxNodes = 3;
  // The order matters: a small answer follows the large one, another follows the refused one, and
  // the last has no parameters, so a node surviving from before would show.
  const struct {
    std::string xml;
    velmora::qoltwire::ParseLimits limits;
  } answers[] = {
      {open + "<qolt:status>idle</qolt:status><qolt:marker_info><qolt:ink/></qolt:marker_info>" + close, {}},
      {open + large + close, {}},
      {open + "<qolt:response>OK</qolt:response>" + close, {}},
      {open + "<a><b/><c/><d/><e/></a>" + close, few},
      {open + "<qolt:status>busy</qolt:status>" + close, {}},
      {open + close, {}},
  };
  for (const auto& answer : answers) {
    velmora::qoltwire::Document doc;
    const bool parsed = velmora::qoltwire::parseDocument(answer.xml, {}, doc, nullptr, answer.limits);
    // The record is new on each pass, so anything carried over could only come from state the
    // reader keeps outside it.
    AnswerRecord direct;
    ASSERT_EQ(readAnswerRecord(answer.xml, {}, answer.limits, direct, nullptr).parsed, parsed);
    if (!parsed) continue;
    tagCmdSpec fromDocument{};
    ASSERT_EQ(recordFromDocument(doc, nullptr, fromDocument), 0u);
    // Only the first 300 characters are printed on a mismatch, as the large answer would swamp the
    // output.
    EXPECT_EQ(dump(direct.get()), dump(fromDocument)) << answer.xml.substr(0, 300);
    freeRecord(fromDocument);
  }
}

}  // namespace velmora::picott::test
