// Command files and operation-table look-ups.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "qoltapi/qoltapi.h"
#include "qoltapi/raw_request.h"
#include "test_env.h"
#include "velmora/qolt_transport.h"

namespace velmora::qoltapi::test {

namespace fs = std::filesystem;
using velmora::test::readFile;
using velmora::test::writeFile;

namespace {

// Exercises the command file functions, CRawRequest and the operation table look-ups. Files are
// placed in a work folder below the current test's root, written either by generateSimpleQolt or
// from text built by commandFile, and then read back. Besides the result codes, the tests check
// what a failure must leave alone, such as an existing file or the parameters already held by a
// request.
fs::path work(const std::string& name) {
  const fs::path dir = velmora::test::currentTestRoot() / "work";
  // Only the work folder is created, not folders named inside name; that is why
  // work("no/such/cmd.xml") can serve as the missing-folder case.
  fs::create_directories(dir);
  return dir / name;
}

// The three texts are inserted without escaping, so contents can carry whole elements, CDATA
// sections or an entity reference.
std::string commandFile(const std::string& contents, const std::string& service = "print",
                        const std::string& operation = "GetStatus") {
  return "<?xml version=\"1.0\" encoding=\"utf-8\" ?><cmd xmlns:qolt=\"" QOLT_NS_COMMON_URI
         "\" xmlns:vzq=\"" QOLT_NS_VENDOR_URI "\"><qolt:contents><qolt:operation>" +
         operation + "</qolt:operation><qolt:param_set servicetype=\"" + service + "\">" + contents +
         "</qolt:param_set></qolt:contents></cmd>";
}

}  // namespace

TEST(QoltCommandFiles, GeneratedFileReadsBackAndIsNeverReplaced) {
  const fs::path path = work("cmd.xml");
  ASSERT_EQ(generateSimpleQolt("print", "GetStatus", path.c_str()), 0u);
  const std::string written = readFile(path);
  EXPECT_NE(written.find("xmlns:qolt=\"" QOLT_NS_COMMON_URI "\""), std::string::npos) << written;
  EXPECT_NE(written.find("servicetype=\"print\""), std::string::npos) << written;

  std::string service, operation;
  EXPECT_EQ(readServiceOperation(path.c_str(), &service, &operation), 0u);
  EXPECT_EQ(service, "print");
  EXPECT_EQ(operation, "GetStatus");
  std::vector<node_t> nodes;
  // A generated file has an empty parameter set, which is a success with no nodes.
  EXPECT_EQ(readQoltXml(path.c_str(), &nodes), 0u);
  EXPECT_TRUE(nodes.empty());

  // Service and operation differ from the first call, so a replaced file would show in the
  // comparison of the text that follows.
  EXPECT_EQ(generateSimpleQolt("media", "GetCapability", path.c_str()), 33u);
  EXPECT_EQ(readFile(path), written);
  EXPECT_EQ(generateSimpleQolt("print", "GetStatus", work("no/such/cmd.xml").c_str()), 31u);
  EXPECT_EQ(generateSimpleQolt(nullptr, "GetStatus", path.c_str()), 1u);
  EXPECT_EQ(generateSimpleQolt("print", nullptr, path.c_str()), 1u);
  EXPECT_EQ(generateSimpleQolt("print", "GetStatus", nullptr), 1u);
}

TEST(QoltCommandFiles, ServiceAndOperationAreTextNotMarkup) {
  const fs::path path = work("escaped.xml");
  // Unescaped, the first text would end the servicetype attribute at its quote and the second
  // would close the operation element early. Reading back the same texts shows that both places
  // are escaped.
  ASSERT_EQ(generateSimpleQolt("a\"><x>&b", "Get</qolt:operation>'", path.c_str()), 0u);
  std::string service, operation;
  ASSERT_EQ(readServiceOperation(path.c_str(), &service, &operation), 0u);
  EXPECT_EQ(service, "a\"><x>&b");
  EXPECT_EQ(operation, "Get</qolt:operation>'");
}

TEST(QoltCommandFiles, ParametersAreReadAsTheFileHoldsThem) {
  const fs::path path = work("params.xml");
  // The parameters mix prefixes, repeat qolt:item, nest children and end with a CDATA section, so
  // reordering, replacing or flattening would each be noticed.
  writeFile(path, commandFile("<vzq:zzz>last-known-order</vzq:zzz>"
                              "<qolt:bidi>1</qolt:bidi>"
                              "<qolt:item type=\"a\" id=\"1\"><qolt:sub>x</qolt:sub><qolt:sub/></qolt:item>"
                              "<qolt:item>second</qolt:item>"
                              "<qolt:job_description><![CDATA[<job>]]></qolt:job_description>"));
  std::vector<node_t> nodes{node_t("earlier", "kept")};
  ASSERT_EQ(readQoltXml(path.c_str(), &nodes), 0u);
  // One node was there before and five come from the file, so nodes[i] is the file's element i -
  // 1.
  ASSERT_EQ(nodes.size(), 6u);
  EXPECT_EQ(nodes[0].getName(), "earlier");
  EXPECT_EQ(nodes[1].getName(), "vzq:zzz");
  EXPECT_EQ(nodes[2].getName(), "qolt:bidi");
  const node_t& item = nodes[3];
  EXPECT_EQ(item.getName(), "qolt:item");
  ASSERT_EQ(item.getAttrCount(), 2u);
  // The file writes type before id, yet index 0 is id: unlike elements, attributes do not come
  // back in file order.
  EXPECT_EQ(item.getAttr(0), (std::pair<std::string, std::string>{"id", "1"}));
  ASSERT_EQ(item.getChildCount(), 2u);
  EXPECT_EQ(item.getChild(0)->getValue(), "x");
  // An element without content is kept as a child with an empty value rather than dropped.
  EXPECT_EQ(item.getChild(1)->getValue(), "");
  EXPECT_EQ(nodes[4].getValue(), "second");
  EXPECT_EQ(nodes[5].getValue(), "<job>");
  EXPECT_TRUE(nodes[5].isCData());
  EXPECT_FALSE(nodes[4].isCData());

  // A raw request keeps file order and repeated names (addParam would reorder and replace).
  CRawRequest request("print", QOLTOP_GET_STATUS, "ignored", QOLTSEQ_STEP_BODY);
  EXPECT_STREQ(request.getJobDescription(), "");
  ASSERT_EQ(request.read(path.c_str()), 0);
  const auto& params = request.getParams();
  ASSERT_EQ(params.size(), 5u);
  EXPECT_EQ(params[0].getName(), "vzq:zzz");
  EXPECT_EQ(params[1].getName(), "qolt:bidi");
  // This is the second qolt:item, right after the first at index 2; both survive under the same
  // name.
  EXPECT_EQ(params[3].getName(), "qolt:item");
  EXPECT_EQ(request.read(work("missing.xml").c_str()), 1);
  // The failed read of the missing file appended nothing, so the five parameters of the first read
  // remain.
  EXPECT_EQ(request.getParams().size(), 5u);
}

TEST(QoltCommandFiles, MissingPartsAndBadFiles) {
  // The two numbers are the results expected from readServiceOperation and readQoltXml. A missing
  // part matters only to the former: with no parameters to select, the latter gives 0 and an empty
  // list.
  struct Case {
    const char* label;
    std::string contents;
    unsigned serviceOperation;
    unsigned params;
  } cases[] = {
      {"no operation",
       "<cmd xmlns:qolt=\"" QOLT_NS_COMMON_URI "\"><qolt:contents><qolt:param_set servicetype=\"p\"/>"
       "</qolt:contents></cmd>",
       8, 0},
      {"no service type",
       "<cmd xmlns:qolt=\"" QOLT_NS_COMMON_URI "\"><qolt:contents><qolt:operation>Op</qolt:operation>"
       "<qolt:param_set/></qolt:contents></cmd>",
       8, 0},
      {"other namespace",
       "<cmd xmlns:qolt=\"urn:other\"><qolt:contents><qolt:operation>Op"
       "</qolt:operation><qolt:param_set servicetype=\"p\"/></qolt:contents></cmd>",
       8, 0},
      {"entity", "<!DOCTYPE cmd [<!ENTITY e SYSTEM \"/etc/passwd\">]>" + commandFile("<a>&e;</a>"), 1, 1},
      {"truncated", commandFile("<a>1</a>").substr(0, 120), 1, 1},
  };
  // Each round overwrites the same file. The last two cases cannot be read as documents, so both
  // functions give 1 for them instead of 8.
  for (const auto& c : cases) {
    const fs::path path = work("case.xml");
    writeFile(path, c.contents);
    std::string service = "unchanged", operation = "unchanged";
    EXPECT_EQ(readServiceOperation(path.c_str(), &service, &operation), c.serviceOperation) << c.label;
    std::vector<node_t> nodes;
    EXPECT_EQ(readQoltXml(path.c_str(), &nodes), c.params) << c.label;
    EXPECT_TRUE(nodes.empty()) << c.label;
  }
  std::string s, o;
  std::vector<node_t> nodes;
  EXPECT_EQ(readServiceOperation(work("missing.xml").c_str(), &s, &o), 1u);
  EXPECT_EQ(readServiceOperation(nullptr, &s, &o), 1u);
  EXPECT_EQ(readServiceOperation(work("x").c_str(), nullptr, &o), 1u);
  EXPECT_EQ(readQoltXml(nullptr, &nodes), 1u);
  EXPECT_EQ(readQoltXml(work("x").c_str(), nullptr), 1u);
}

TEST(QoltOperationTable, FindOperationTypeAndRepresentativeStep) {
  // One body name can belong to several types: SendData gives three, depending on kind. A kind
  // without a matching row gives QOLTOP_NONE and does not fall back to the default row, as
  // Cleaning with kind 2 shows. Names are compared with case.
  struct Find {
    const char* body;
    unsigned kind;
    E_QOLTOP_TYPE type;
  } finds[] = {
      {"SendData", 0, QOLTOP_RESOURCE_SEND},
      {"SendData", 2, QOLTOP_SEND_DATA},
      {"SendData", 3, QOLTOP_JOB_SEND_DATA},
      {"SetConfiguration", 0, QOLTOP_SET_CONFIGURATION_JOB},
      {"SetConfiguration", 2, QOLTOP_JOB_SET_CONFIGURATION},
      {"SetConfiguration", 3, QOLTOP_SET_CONFIGURATION},
      {"Cleaning", 2, QOLTOP_NONE},
      {"GetStatus", 0, QOLTOP_GET_STATUS},
      {"getstatus", 0, QOLTOP_NONE},
      {"", 0, QOLTOP_NONE},
      {nullptr, 0, QOLTOP_NONE},
  };
  for (const auto& f : finds) {
    EXPECT_EQ(findOperationType(f.body, f.kind), f.type) << (f.body ? f.body : "null") << " " << f.kind;
  }
  EXPECT_EQ(RepresentativeOperationStep(QOLTOP_TEST_PRINT), 1u);
  EXPECT_EQ(RepresentativeOperationStep(QOLTOP_RESOURCE_SEND), 1u);
  EXPECT_EQ(RepresentativeOperationStep(QOLTOP_GET_CAPABILITY), 0u);
  EXPECT_EQ(RepresentativeOperationStep(QOLTOP_SET_CONFIGURATION), 0u);
  EXPECT_EQ(RepresentativeOperationStep(QOLTOP_REMOVE_PAPER), 0u);
  // A type without a row gives 2, which keeps it apart from the 0 of a row whose start operation
  // opens neither job nor resource.
  EXPECT_EQ(RepresentativeOperationStep(QOLTOP_NONE), 2u);
  EXPECT_EQ(RepresentativeOperationStep(static_cast<E_QOLTOP_TYPE>(99)), 2u);
}

}  // namespace velmora::qoltapi::test
