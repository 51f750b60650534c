// Addresses, settings and request records of the transport, without a printer.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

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
  for (const char* bad : {"", "127.0.0.1:0", "127.0.0.1:70000", "127.0.0.1:80x", "host/path", "user@host",
                          "a b", "[::1", "[::1]x", "127.0.0.1?x", "h#f", "fe80::1%", "[::1]:"}) {
    std::string url;
    EXPECT_FALSE(commandUrl(bad, 80, 0, url)) << bad;
  }
}

TEST(Settings, ReadsTheFileFormAndIgnoresBadValues) {
  TransportSettings s;
  applySettingsText(
      "# transport\ndefault_port = 8631\nconnect_timeout_ms=1500 # short\n"
      "answer_timeout_ms = nonsense\nmax_answer_bytes = 12\nunknown = 1\n",
      s);
  EXPECT_EQ(s.defaultPort, 8631);
  EXPECT_EQ(s.connectTimeoutMs, 1500u);
  EXPECT_EQ(s.answerTimeoutMs, 60000u);              // not a number: default kept
  EXPECT_EQ(s.maxAnswerBytes, uint64_t(256) << 20);  // below the minimum: default kept

  setenv("VELMORA_PICOTT_ANSWER_TIMEOUT_MS", "250", 1);
  setenv("VELMORA_PICOTT_DEFAULT_PORT", "99999", 1);
  TransportSettings fromEnv = loadSettings();
  EXPECT_EQ(fromEnv.answerTimeoutMs, 250u);
  EXPECT_EQ(fromEnv.defaultPort, 80);
}

TEST(RequestRecord, RefusesMalformedRecords) {
  tagXmlElemKeyValue node{};
  node.pName = const_cast<char*>("qolt:x");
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
  std::memset(rec.service, 'a', sizeof(rec.service));  // not terminated
  EXPECT_EQ(documentFromRecord(rec, doc), PICOTT_E_PARAMETER);

  std::strcpy(rec.service, "print");
  std::string xml;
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
  EXPECT_EQ(recordFromDocument(doc, nullptr, rec), PICOTT_E_INVALID_RESPONSE);
}

}  // namespace velmora::picott::test
