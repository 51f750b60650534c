// The plug-in's exchanges with a printer against the command layer's scriptable fake transport:
// what each export sends, the checks made before anything is sent, the media jobs' request chains,
// and hostile or failing answers.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "picott/fake_transport.h"
#include "pipsMedia/media_test_support.h"
#include "test_env.h"

namespace velmora::pipsmedia::test {
namespace {

using velmora::picott::test::json;
using velmora::picott::test::paramOf;
using velmora::test::currentTestRoot;
using velmora::test::readFile;
using velmora::test::writeFile;

// Expected in "qolt:papertype" when an export is given a paper type of the caller's; the caller's
// own id, such as "P1", travels in "qolt:custom_papertype".
constexpr const char* kCustom = "custom-media-type-velmora-custom";

// Attributes and children that are not given leave their keys out of the node altogether, rather
// than storing null under them.
json node(const std::string& name, const std::string& value, json attrs = nullptr, json children = nullptr) {
  json n{{"name", name}, {"value", value}};
  if (!attrs.is_null()) n["attrs"] = attrs;
  if (!children.is_null()) n["children"] = children;
  return n;
}

// An OK answer with a job id (for the start of a transfer or job), further values and data.
json ok(json params = json::array(), std::string appData = {}) {
  json all = json::array({node("qolt:response", "OK"), node("qolt:jobID", "J1")});
  for (const json& p : params) all.push_back(p);
  json answer{{"params", all}};
  // Without data the key is left out, so ok() stands for an answer that carries no data at all;
  // the "transfer without data" case depends on this.
  if (!appData.empty()) answer["appData"] = appData;
  return velmora::picott::test::step(json::array({answer}));
}
// A refusal by the printer: the answer itself arrives, but its response value is NG with this
// detail text.
json ng(const char* detail) {
  return velmora::picott::test::step(json::array(
      {json{{"params", json::array({node("qolt:response", "NG"), node("qolt:response_detail", detail)})}}}));
}

// Each test gets its own fake transport and config, while the plug-in is the one instance shared
// by the whole test binary. A test scripts the answers, calls an export and then compares the
// recorded commands.
class MediaExchange : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test calls through an export
  // that was not bound.
  void SetUp() override { ASSERT_TRUE(media.complete) << media.missing; }
  // The steps in order; later commands are answered with fallback.
  void script(json steps, json fallback = ok(json::array(), "DATA")) {
    // Given an empty step list, every command gets the fallback, which unless stated otherwise is
    // an OK with a job id and the data "DATA".
    fake.script({{"steps", steps}, {"default", fallback}});
  }
  json sent() { return fake.commands(); }
  std::vector<std::string> operations() {
    std::vector<std::string> names;
    for (const json& c : sent()) names.push_back(c["operation"]);
    return names;
  }
  std::string path(const char* name) { return (currentTestRoot() / name).string(); }

  MediaPlugin& media = plugin();
  velmora::picott::test::FakeTransport fake;
  tagPipsConfig config = velmora::picott::test::makeConfig(PIPS_PORT_IPV4);
};

using Operations = std::vector<std::string>;
// The three commands of a download. The format and paper type are checked on index 1, the
// ReceiveData command.
const Operations kTransfer = {"StartResource", "ReceiveData", "EndResource"};

// Runs each export once against answers that let it finish, then checks its result, the exact
// sequence of commands and the parameters of one chosen command.
TEST_F(MediaExchange, EachExportSendsItsRequest) {
  const std::string file = path("received.bin");
  // Name and value pairs laid out flat, so the count handed to pmdReceiveData is 2 for these four
  // strings. The first pair names "qolt:format" again, and its "hmi9" is expected to win over the
  // "mit" argument.
  const char* const extra[] = {"qolt:format", "hmi9", "vzq:extra", "x"};
  struct Case {
    const char* name;
    std::function<int()> call;
    Operations operations;
    size_t request;  // the command whose parameters are checked
    json params;     // name -> value (null: absent)
  } cases[] = {
      {"calibration information",
       [&] {
         calibrationInfo* info = nullptr;
         uint32_t n = 0;
         return media.ReceiveCalibrationInfo(&config, &info, &n);
       },
       {"GetStatus"},
       0,
       {{"qolt:calibration_info", ""}, {"qolt:job_description", nullptr}}},
      {"link group",
       [&] {
         uint32_t group = 0;
         return media.ReceiveCalibrationLinkGroup(&config, &group);
       },
       {"GetCapability"},
       0,
       {{"qolt:format", nullptr}}},
      {"media information",
       [&] {
         capmediainfo* info = nullptr;
         uint32_t n = 0;
         return media.ReceiveCapMediaInfo(&config, &info, &n);
       },
       {"GetCapability"},
       0,
       {{"qolt:format", "media_info"}}},
      {"POP header",
       [&] { return media.ReceivePopHeader(&config, file.c_str(), true); },
       {"GetCapability"},
       0,
       {{"qolt:format", "pop_header"}, {"qolt:temp_buffer", "ON"}}},
      {"HMN file",
       [&] { return media.ReceiveHMNFile(&config, file.c_str(), "P1"); },
       kTransfer,
       1,
       {{"qolt:format", "media_name"}, {"qolt:papertype", kCustom}, {"qolt:custom_papertype", "P1"}}},
      {"HMI file 2 only",
       [&] { return media.ReceiveHMIFile(&config, file.c_str(), "P1", 2); },
       kTransfer,
       1,
       {{"qolt:format", "hmi2"}, {"qolt:custom_papertype", "P1"}}},
      {"mini-POP",
       [&] { return media.ReceiveMiniPOP(&config, file.c_str(), "P1"); },
       kTransfer,
       1,
       {{"qolt:format", "media_unique_block"}, {"qolt:custom_papertype", "P1"}}},
      {"MIT file",
       [&] { return media.ReceiveMitFile(&config, file.c_str(), "P1"); },
       kTransfer,
       1,
       {{"qolt:format", "mit"}, {"qolt:papertype", kCustom}}},
      {"MIT map",
       [&] { return media.ReceiveMitMapFile(&config, file.c_str()); },
       kTransfer,
       1,
       {{"qolt:format", "mit_map"}, {"qolt:papertype", nullptr}}},
      {"LF adjustment",
       [&] { return media.ReceiveLFAdjustResult(&config, file.c_str()); },
       kTransfer,
       1,
       {{"qolt:format", "lf_adjust"}}},
      {"base media distinction",
       [&] { return media.ReceiveBaseMediaDistinctionResult(&config, file.c_str()); },
       kTransfer,
       1,
       {{"qolt:format", "auto_distinction"}}},
      {"ICC profile",
       [&] { return media.ReceiveIccProfile(&config, path("icc").c_str(), "P1", "prof.icc"); },
       kTransfer,
       1,
       {{"qolt:format", "icc_profile"}, {"qolt:custom_papertype", "P1"}, {"qolt:icc_name", "prof.icc"}}},
      {"generic download, format replaced by a pair",
       [&] { return media.pmdReceiveData(&config, "mit", extra, 2, path("generic").c_str()); },
       kTransfer,
       1,
       {{"qolt:format", "hmi9"}, {"vzq:extra", "x"}}},
      {"generic send without waiting",
       [&] {
         // With MEDIA_SEND_NO_WAIT the expected commands stop at EndJob; the media jobs tested
         // further down go on to poll with GetStatus.
         const char* const pairs[] = {"qolt:continue", "ON"};
         return media.pmdSendData(&config, "lf_adjust", "abc", 3, pairs, 1, MEDIA_SEND_NO_WAIT);
       },
       {"StartJob", "SendData", "EndJob"},
       1,
       {{"qolt:format", "lf_adjust"}, {"qolt:datasize", "3"}, {"qolt:continue", "ON"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    velmora::picott::test::FakeTransport fresh;
    script(json::array());
    // Every answer is a bare OK: the item readers find nothing to return, the transfers succeed.
    const bool readsItems = std::string(c.name) == "calibration information" ||
                            std::string(c.name) == "link group" || std::string(c.name) == "media information";
    // The three item readers must report NOT_FOUND even though the printer said OK, because the
    // answer holds none of the items they look for. The POP header also goes through
    // GetCapability, yet is expected to succeed.
    EXPECT_EQ(c.call(), readsItems ? int(PIPS_ERR_NOT_FOUND) : 0);
    const json commands = sent();
    EXPECT_EQ(operations(), c.operations);
    // A short command list has already failed the comparison above; going on would index a const
    // JSON array past its end, which is undefined.
    if (commands.size() <= c.request) continue;
    EXPECT_EQ(commands[c.request]["service"], "media");
    // An expected null stands for an absent parameter, so {"qolt:papertype", null} for the MIT map
    // checks that no paper type is sent.
    for (const auto& [name, value] : c.params.items())
      EXPECT_EQ(paramOf(commands[c.request], name), value) << name;
  }
}

TEST_F(MediaExchange, DownloadsWriteTheJoinedData) {
  const std::string file = path("HMN.xml");
  writeFile(file, "old contents");
  // The steps answer StartResource, ReceiveData and EndResource in that order, so "<hmn>" arrives
  // with ReceiveData and "</hmn>" with EndResource.
  script(json::array({ok(), ok(json::array(), "<hmn>"), ok(json::array(), "</hmn>")}));
  // The body's answers are joined: here the ReceiveData answer carries the data.
  ASSERT_EQ(media.ReceiveHMNFile(&config, file.c_str(), "P1"), 0);
  // Only the data of the ReceiveData answer reaches the file: the text on the EndResource answer
  // is not appended, and nothing of the old contents remains.
  EXPECT_EQ(readFile(file), "<hmn>");

  // The ICC profile and the generic download never replace a file.
  const std::string icc = path("profile.icc");
  writeFile(icc, "kept");
  script(json::array());
  EXPECT_EQ(media.ReceiveIccProfile(&config, icc.c_str(), "P1", "p.icc"), int(PIPS_ERR_WRITE_EXISTS));
  EXPECT_EQ(readFile(icc), "kept");
  // The folder "missing" was not created, and the export is expected to report that with a code of
  // its own instead of creating it.
  EXPECT_EQ(media.pmdReceiveData(&config, "mit", nullptr, 0, path("missing/x").c_str()),
            int(PIPS_ERR_WRITE_NO_FOLDER));
}

// Each call here has to be refused from its arguments alone. The transport is given no script, and
// the command list must still be empty at the end.
TEST_F(MediaExchange, ChecksMadeBeforeAnythingIsSent) {
  char buffer[16];
  uint32_t size = 7;
  // The first entry is complete and the second lacks its mini-POP. The whole list must be refused
  // up front, or the printer would be left with a job started for "P1" that cannot be finished.
  const mediaDataEntry entries[2] = {{"P1", "pop1", "mini1"}, {"P2", "pop2", nullptr}};
  const char* const badPair[] = {"qolt:x", nullptr};
  // The 4 GiB case passes 2^32, one more than 32 bits can hold, along with a one-character buffer,
  // so the size has to be refused before the data is read.
  struct Case {
    const char* name;
    std::function<int()> call;
    int result;
  } cases[] = {
      {"version buffer of 7", [&] { return media.ReceiveMitFormatVersion(&config, buffer, &size); },
       PIPS_ERR_BUFFER_TOO_SMALL},
      {"list entry without mini-POP", [&] { return media.SendMediaDataList(&config, entries, 2); },
       PIPS_ERR_PARAMETER},
      {"empty list", [&] { return media.SendMediaDataList(&config, entries, 0); }, PIPS_ERR_PARAMETER},
      {"deletion type 2", [&] { return media.DeleteMedia(&config, 2, "P1", "pop"); }, PIPS_ERR_PARAMETER},
      {"null paper type", [&] { return media.ReceiveHMIFile(&config, "x", nullptr, 0); }, PIPS_ERR_PARAMETER},
      {"null config", [&] { return media.ReceiveMediaQualityParamFiles(nullptr, "x", nullptr, nullptr); },
       PIPS_ERR_PARAMETER},
      {"send pair without value", [&] { return media.pmdSendData(&config, "f", "a", 1, badPair, 1, 0); },
       PIPS_ERR_PARAMETER},
      {"send of 4 GiB", [&] { return media.pmdSendData(&config, "f", "a", size_t(1) << 32, nullptr, 0, 0); },
       PIPS_ERR_PARAMETER},
      {"query size without buffer", [&] { return media.pmdQueryCapability(nullptr, "x", nullptr, nullptr); },
       PIPS_ERR_PARAMETER},
      {"release of a null array", [&] { return media.ReleaseCapMediaInfo(nullptr, 1); }, PIPS_ERR_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(), c.result);
  }
  // The refused version call raised the size from 7 to 8, the least it accepts before asking the
  // printer. The real need, 9 for an eight-character version, is known only after an answer, as
  // the next test shows.
  EXPECT_EQ(size, 8u);
  EXPECT_TRUE(sent().empty());
  // Returns no code, unlike the release of a null media information array above, which reports a
  // parameter error. Here it is enough that the call returns although the count says 3.
  media.ReleaseAvailableOperationFormat(nullptr, 3);
}

TEST_F(MediaExchange, SingleValuesIntoTheCallersBuffers) {
  // One answer holding all three values serves every query until the next script call, so each
  // export has to pick out its own value by name.
  script(json::array(), ok(json::array({node("qolt:mit_format_version", "1.00.001"), node("vzq:four", "abcd"),
                                        node("qolt:calibration_group", "")})));
  char buffer[16] = {};
  // A size of 8 passes the check made before sending, but "1.00.001" needs eight characters and a
  // terminator. The first call therefore fails and stores 9, and the second succeeds with that
  // size.
  uint32_t size = 8;
  EXPECT_EQ(media.ReceiveMitFormatVersion(&config, buffer, &size), PIPS_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 9u);
  EXPECT_EQ(media.ReceiveMitFormatVersion(&config, buffer, &size), 0);
  EXPECT_STREQ(buffer, "1.00.001");
  size_t needed = 0;
  // A null buffer asks for the size. Leaving out the size pointer too is allowed and gives the
  // same code; with the pointer, "abcd" reports 5, its four characters and the terminator.
  EXPECT_EQ(media.pmdQueryCapability(&config, "vzq:four", nullptr, nullptr), PIPS_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(media.pmdQueryCapability(&config, "vzq:four", nullptr, &needed), PIPS_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(needed, 5u);
  EXPECT_EQ(media.pmdQueryCapability(&config, "vzq:four", buffer, &needed), 0);
  EXPECT_STREQ(buffer, "abcd");
  EXPECT_EQ(media.pmdQueryCapability(&config, "vzq:none", buffer, &needed), PIPS_ERR_NOT_FOUND);
  // A printer without a link group: empty 11, none 10; nothing is written.
  uint32_t group = 77;
  // The answer does contain the group here, with an empty value, which is told apart from the
  // group being absent in the calls below.
  EXPECT_EQ(media.ReceiveCalibrationLinkGroup(&config, &group), PIPS_ERR_EMPTY_VALUE);
  script(json::array(), ok());
  EXPECT_EQ(media.ReceiveCalibrationLinkGroup(&config, &group), PIPS_ERR_NOT_FOUND);
  EXPECT_EQ(media.ReceiveConversionGroup(&config, &group), PIPS_ERR_NOT_FOUND);
  // Still the starting value after three failed calls, so a caller's default survives a printer
  // that has no group.
  EXPECT_EQ(group, 77u);
}

// Checks the order of commands in the three media jobs and the parameters that tie a job's
// commands together. Ending the wait at its first poll keeps each case short and its command list
// fixed.
TEST_F(MediaExchange, MediaJobsSendTheirChains) {
  const std::string miniPop = path("mini.tar"), popHeader = path("pop.xml");
  writeFile(miniPop, std::string(1536, 'm'));
  writeFile(popHeader, "");  // sent with a size of 0
  // The job is taken; its first completion poll finds the printer suspended, which ends the wait.
  const json suspended = ng("Suspended");
  struct Case {
    const char* name;
    std::function<int()> call;
    Operations operations;
  } cases[] = {
      {"temporary data",
       [&] { return media.SendTempMediaData(&config, miniPop.c_str(), popHeader.c_str(), "P1"); },
       {"StartJob", "SendData", "SendData", "EndJob", "GetStatus"}},
      {"data",
       [&] { return media.SendMediaData(&config, miniPop.c_str(), popHeader.c_str(), "P1"); },
       {"StartJob", "SendData", "SendData", "UpdateData", "EndJob", "GetStatus"}},
      {"deletion",
       [&] { return media.DeleteMedia(&config, 1, "P1", popHeader.c_str()); },
       {"StartJob", "SendData", "UpdateData", "EndJob", "GetStatus"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    velmora::picott::test::FakeTransport fresh;
    json steps = json::array();
    // One OK for each command except the last, so that the fallback meets the first GetStatus: the
    // temporary data job has five commands, of which four are answered OK and the fifth with
    // "Suspended".
    for (size_t i = 0; i + 1 < c.operations.size(); ++i) steps.push_back(ok());
    script(steps, suspended);
    // The job was sent in full, yet the export must report failure, since the suspended printer
    // did not complete it.
    EXPECT_EQ(c.call(), PIPS_ERR_GENERAL);
    EXPECT_EQ(operations(), c.operations);
    const json commands = sent();
    const json description = paramOf(commands[0], "qolt:job_description");
    // Fatal on purpose: reading a string out of a JSON value of another type throws, which would
    // hide the real cause.
    ASSERT_TRUE(description.is_string());
    EXPECT_EQ(description.get<std::string>().size(), 36u);
    EXPECT_EQ(paramOf(commands[0], "qolt:job_execution_mode"), "not_store");
    EXPECT_EQ(paramOf(commands[0], "qolt:job_execution_timing"), "wait_script_end");
    EXPECT_EQ(paramOf(commands[0], "qolt:jobname"), "Ovratel tool");
    // Covers the commands between StartJob and the closing EndJob and GetStatus, which must repeat
    // the description StartJob gave. For the data job's six commands that is 1 to 3: both SendData
    // and the UpdateData.
    for (size_t i = 1; i + 2 < commands.size(); ++i)
      EXPECT_EQ(paramOf(commands[i], "qolt:job_description"), description);
    // The deletion is passed no mini-POP file, so its first SendData is not held to the mini-POP's
    // format and size.
    if (c.operations[1] == "SendData" && std::string(c.name) != "deletion") {
      EXPECT_EQ(paramOf(commands[1], "qolt:format"), "media_unique_block");
      EXPECT_EQ(paramOf(commands[1], "qolt:datasize"), "1536");
      EXPECT_EQ(commands[1]["appData"].get<std::string>().size(), 1536u);
    }
  }
}

// Two entries must share a single StartJob and EndJob, with an UpdateData closing each entry's
// pair of files, and the wait for completion comes once at the end.
TEST_F(MediaExchange, MediaDataListIsOneJobWaitedForOnce) {
  const std::string mini1 = path("m1.tar"), pop1 = path("p1.xml"), mini2 = path("m2.tar"),
                    pop2 = path("p2.xml");
  writeFile(mini1, std::string(1024, '1'));
  writeFile(pop1, "<pop1/>");
  writeFile(mini2, std::string(2048, '2'));
  writeFile(pop2, "<pop2/>");
  // An entry names its POP header before its mini-POP, but the mini-POP is sent first, as the
  // expected commands below show.
  const mediaDataEntry entries[2] = {{"P1", pop1.c_str(), mini1.c_str()},
                                     {"P2", pop2.c_str(), mini2.c_str()}};
  tagPipsConfigExt budget[2] = {{0, 0}, {2, 0}};
  config.extNum = 2;
  // The config keeps a pointer to the local array, which therefore has to outlive the export call.
  config.pExt = budget;
  json steps = json::array();
  // Eight answers cover StartJob, three commands for each of the two entries, and EndJob. What
  // follows is polling, answered by the fallback.
  for (int i = 0; i < 8; ++i) steps.push_back(ok());
  script(steps, ok());  // no completion entry: the record's two polls run out
  EXPECT_EQ(media.SendMediaDataList(&config, entries, 2), int(PIPS_ERR_JOB_TIMEOUT));
  EXPECT_EQ(operations(), (Operations{"StartJob", "SendData", "SendData", "UpdateData", "SendData",
                                      "SendData", "UpdateData", "EndJob", "GetStatus", "GetStatus"}));
  const json commands = sent();
  // Indexes 3 and 6 are missing because they are the UpdateData commands, which carry no file. The
  // size "7" is the length of "<pop1/>" and "<pop2/>".
  struct Expected {
    size_t index;
    const char *format, *paperType, *size;
    const std::string* file;
  } expected[] = {{1, "media_unique_block", "P1", "1024", &mini1},
                  {2, "pop_header", nullptr, "7", &pop1},
                  {4, "media_unique_block", "P2", "2048", &mini2},
                  {5, "pop_header", nullptr, "7", &pop2}};
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.index);
    const json& c = commands[e.index];
    EXPECT_EQ(paramOf(c, "qolt:format"), e.format);
    // The null pointer is turned into a JSON null first, because a JSON string cannot be built
    // from a null character pointer. It then checks that the POP header is sent without a paper
    // type.
    EXPECT_EQ(paramOf(c, "qolt:custom_papertype"), e.paperType ? json(e.paperType) : json(nullptr));
    EXPECT_EQ(paramOf(c, "qolt:datasize"), e.size);
    EXPECT_EQ(paramOf(c, "qolt:continue"), "OFF");
    // The command names the caller's own file as its data, which also proves that the two entries'
    // files were not swapped.
    EXPECT_EQ(c["appDataPath"], *e.file);
  }
}

// Feeds malformed, incomplete or failing answers to the exports. Each must come back with its
// particular code, and the cases checked at the end must leave no output file behind.
TEST_F(MediaExchange, HostileAnswersEndInResultCodes) {
  const std::string target = path("target.bin"), ink = path("ink.bin");
  // The second calibration target starts with the bytes 10 00 00 00, which is 16 in little-endian
  // order, while only the two bytes "ab" follow. Its string is built with an explicit length
  // because the zero bytes would otherwise end it early.
  struct Case {
    const char* name;
    json steps;
    json fallback;
    std::function<int()> call;
    int result;
  } cases[] = {
      {"calibration level not a number", json::array(),
       ok(json::array({node("qolt:calibration_info", "", {{"type", "common"}},
                            json::array({node("qolt:level", "x1")}))})),
       [&] {
         calibrationInfo* info = nullptr;
         uint32_t n = 5;
         const int r = media.ReceiveCalibrationInfo(&config, &info, &n);
         // On failure both outputs must keep their starting values. If either was touched, -1
         // takes the place of the export's code and the case fails.
         return info == nullptr && n == 5 ? r : -1;
       },
       PIPS_ERR_INVALID_RESPONSE},
      {"transfer without data", json::array(), ok(),
       [&] { return media.ReceiveMitMapFile(&config, path("map.xml").c_str()); }, PIPS_ERR_NOT_FOUND},
      {"transfer start without job id",
       json::array({velmora::picott::test::step(
           json::array({json{{"params", json::array({node("qolt:response", "OK")})}}}))}),
       ok(), [&] { return media.ReceiveMiniPOP(&config, path("m.tar").c_str(), "P1"); },
       PIPS_ERR_INVALID_RESPONSE},
      {"not a calibration target", json::array(), ok(json::array(), std::string(3, 'x')),
       [&] { return media.ReceiveCreateCalibTargetResult(&config, target.c_str(), ink.c_str()); },
       PIPS_ERR_INVALID_RESPONSE},
      {"calibration target counts past the data", json::array(),
       ok(json::array(), std::string("\x10\x00\x00\x00", 4) + "ab"),
       [&] { return media.ReceiveCreateCalibTargetResult(&config, target.c_str(), ink.c_str()); },
       PIPS_ERR_INVALID_RESPONSE},
      {"printer unreachable", json::array(), velmora::picott::test::codeStep(PICOTT_E_NOT_CONNECTED),
       [&] { return media.ReceiveHMNFile(&config, path("h").c_str(), "P1"); }, PIPS_ERR_TRANSPORT_3},
      {"formats element holding no text", json::array(),
       ok(json::array({node("qolt:x", "", nullptr, json::array({node("qolt:support_data_format", "")}))})),
       [&] {
         tagOPERATION_FORMAT_CAP* formats = nullptr;
         uint32_t n = 0;
         const int r = media.GetAvailableOperationFormat(&config, &formats, &n);
         // Released with the count the export returned, and before that count is judged, so the
         // array is freed even when the case then fails.
         if (r == 0) media.ReleaseAvailableOperationFormat(formats, n);
         // An element without text still counts as one format, so success with exactly one entry
         // is expected rather than an empty-value code.
         return r == 0 && n == 1 ? 0 : -1;
       },
       0},
      {"NG without detail", json::array(),
       velmora::picott::test::step(
           json::array({json{{"params", json::array({node("qolt:response", "NG")})}}})),
       [&] {
         capmediainfo* info = nullptr;
         uint32_t n = 0;
         return media.ReceiveCapMediaInfo(&config, &info, &n);
       },
       PIPS_ERR_NG_NO_DETAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Scripted anew for each case, so that the steps and fallback of the previous case do not
    // answer this one.
    script(c.steps, c.fallback);
    EXPECT_EQ(c.call(), c.result);
  }
  // Output files must not appear for answers that were refused, so a caller cannot mistake an
  // empty or partial file for a result.
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_FALSE(std::filesystem::exists(ink));
  EXPECT_FALSE(std::filesystem::exists(path("map.xml")));
}

}  // namespace
}  // namespace velmora::pipsmedia::test
