// Capabilities, flag-selected texts, jobs, paper sizes, raw answers and the firmware update through
// the real transport to the simulated sample fleet.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "print_plugin.h"
#include "test_env.h"

using print_test::configFor;

namespace {

// Runs the print plug-in against a fleet of simulated printers and checks its answers, from
// capabilities and job lists to firmware updates. GoogleTest builds a new fixture for each test,
// so request counts and profile edits made in one test do not reach the next. A test gets a config
// for a named printer, calls the plug-in through it and compares the result; printer() gives the
// other side of the exchange, to change the profile beforehand or to see what was received. The
// fleet is started before a config is taken from it.
class PrintExports : public ::testing::Test {
 protected:
  void SetUp() override {
    fleet.start(simulator::sampleFleet());
    plugin.load();
  }

  tagPipsConfig config(const char* name) { return configFor(fleet.printer(name)); }
  // Returns a reference, so that update() changes the very printer the plug-in talks to.
  simulator::SimulatedPrinter& printer(const char* name) { return fleet.printer(name); }

  // Declared before the plug-in and so destroyed after it: the printers outlive the plug-in
  // object.
  simulator::Fleet fleet;
  print_test::PrintPlugin plugin;
};

// Copies the texts, so the result stays valid after the plug-in's list is released; a list with
// num 0 gives an empty vector.
std::vector<std::string> values(const VALUE_LIST& list) {
  std::vector<std::string> out;
  for (uint32_t i = 0; i < list.num; ++i) out.emplace_back(list.ppValue[i]);
  return out;
}

using Strings = std::vector<std::string>;

// 64-bit FNV-1a as 16 lower-case hex digits, padded with zeros. Each byte is XORed in before the
// multiplication, which wraps modulo 2^64 by design. Empty data gives the start value,
// cbf29ce484222325.
std::string fnv1a64Hex(const std::string& data) {
  uint64_t hash = 14695981039346656037ull;
  // Taken as unsigned char: a negative char would be sign-extended and flip the upper bits of the
  // hash as well.
  for (unsigned char c : data) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  // 16 digits and the terminating null.
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(hash));
  return out;
}

}  // namespace

TEST_F(PrintExports, CapabilitiesOfTheIdlePrinter) {
  const tagPipsConfig c = config("sim-lab-1");
  // One pointer serves several calls, so each result is released before the next call overwrites
  // it.
  tagPPCapabilityInfo* info = nullptr;
  unsigned int flags = 0x3F | 0x30000;
  ASSERT_EQ(plugin.PPGetCapabilityInfo(&c, &info, &flags), 0u);
  EXPECT_EQ(flags, 0x3Fu | 0x30000u);
  EXPECT_EQ(values(info->inputbinList), (Strings{"roll1", "manual1"}));
  EXPECT_EQ(values(info->physicalInputbinList), (Strings{"proll1", "psheet1"}));
  // The unary plus passes a temporary, where the macro would otherwise bind a reference to the
  // struct's own field.
  ASSERT_EQ(+info->inputbinLogicalNameNum, 2u);
  EXPECT_STREQ(info->pInputbinLogicalName[1].pElement, "Manual_Sheet");
  // Each pair ties a name, the element, to the bin it belongs to, the attribute.
  EXPECT_STREQ(info->pInputbinLogicalName[1].pAttribute, "manual1");
  ASSERT_EQ(+info->physicalInputbinLogicalNameNum, 2u);
  EXPECT_STREQ(info->pPhysicalInputbinLogicalName[0].pElement, "Upper roll");
  ASSERT_EQ(+info->inputbinIdNum, 2u);
  EXPECT_STREQ(info->pInputbinId[0].pElement, "1");
  ASSERT_EQ(+info->physicalInputbinIdNum, 2u);
  EXPECT_STREQ(info->pPhysicalInputbinId[1].pAttribute, "psheet1");
  EXPECT_EQ(values(info->rollMediaWidthList), (Strings{"2540", "4320", "6100", "9140", "11180"}));
  EXPECT_EQ(values(info->papersizeList), (Strings{"A4", "A1", "B0"}));
  EXPECT_EQ(plugin.PPReleaseCapabilityInfo(info), 0u);

  // Manual-feed sizes only: the printer has a roll bin, and only A4 is taken by the manual bin.
  flags = 0x20000 | 0x10000000;
  ASSERT_EQ(plugin.PPGetCapabilityInfo(&c, &info, &flags), 0u);
  // Only the size list bit is reported back. 0x10000000 merely selects which sizes are listed,
  // cutting A4, A1, B0 down to A4.
  EXPECT_EQ(flags, 0x20000u);
  EXPECT_EQ(values(info->papersizeList), (Strings{"A4"}));
  plugin.PPReleaseCapabilityInfo(info);

  // A printer without roll widths: the flag is missing, the call succeeds.
  const tagPipsConfig e = config("sim-lab-4");
  flags = 0x10000 | 0x1;
  ASSERT_EQ(plugin.PPGetCapabilityInfo(&e, &info, &flags), 0u);
  EXPECT_EQ(flags, 0x1u);
  plugin.PPReleaseCapabilityInfo(info);

  flags = 0;
  // Asking for nothing is an argument error here, result 6, whereas PPGetStatuses below answers 10
  // to an empty flag word.
  EXPECT_EQ(plugin.PPGetCapabilityInfo(&c, &info, &flags), 6u);
  EXPECT_EQ(plugin.PPReleaseCapabilityInfo(nullptr), 0u);
}

TEST_F(PrintExports, FlagSelectedTexts) {
  const tagPipsConfig c = config("sim-lab-1");
  unsigned long long flags = 0x1 | 0x80 | 0x2;
  tagPipsIString* list = nullptr;
  unsigned int count = 0;
  ASSERT_EQ(plugin.PPGetStatuses(&c, &flags, &list, &count), 0u);
  // 0x83 was asked for and 0x2 is missing from the answer. A text the printer does not give costs
  // only its bit, not the whole call.
  EXPECT_EQ(flags, 0x81ull);
  ASSERT_EQ(count, 2u);
  EXPECT_STREQ(list[0].pText, "idle");
  EXPECT_STREQ(list[1].pText, "P-0000");
  // Each entry carries the flag it answers, so a caller can match texts to flags without counting
  // positions.
  EXPECT_EQ(+list[1].flag, 0x80ull);
  plugin.PPReleaseIString(list, count);

  // Bits 33, 35 and 36, which would not fit the 32-bit flag word of PPGetCapabilityInfo.
  flags = 0x200000000ull | 0x800000000ull | 0x1000000000ull;
  ASSERT_EQ(plugin.PPGetCapabilities(&c, &flags, &list, &count), 0u);
  EXPECT_EQ(flags, 0x200000000ull | 0x800000000ull);
  ASSERT_EQ(count, 2u);
  EXPECT_STREQ(list[0].pText, "page_percent");
  EXPECT_STREQ(list[1].pText, "0");
  plugin.PPReleaseIString(list, count);

  flags = 0;
  EXPECT_EQ(plugin.PPGetStatuses(&c, &flags, &list, &count), 10u);  // still asks the printer
  // The successful call made one GetStatus request and the call without flags the second.
  EXPECT_EQ(printer("sim-lab-1").receivedCount("print", "GetStatus"), 2u);
  // Until that call the variable pointed at the array released above, so the null was written by
  // the failing call.
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(plugin.PPGetStatuses(&c, &flags, nullptr, &count), 6u);
  plugin.PPReleaseIString(nullptr, 0);
}

TEST_F(PrintExports, QueuedJobIds) {
  const tagPipsConfig c = config("sim-lab-3");
  char ids[4][32];
  std::memset(ids, 'z', sizeof ids);
  // On entry the number of slots, on return the number of queued jobs. With 2 slots for 3 jobs the
  // call fails with 9 but still reports 3, so a caller can come back with enough room.
  unsigned long count = 2;
  EXPECT_EQ(plugin.PPGetQueuedJobId(&c, ids, &count), 9u);
  EXPECT_EQ(count, 3u);
  // Set again because the failed call left 3 in it.
  count = 4;
  ASSERT_EQ(plugin.PPGetQueuedJobId(&c, ids, &count), 0u);
  EXPECT_EQ(count, 3u);
  EXPECT_STREQ(ids[0], "J-1001");
  EXPECT_STREQ(ids[2], "J-1003");
  // Slots past the returned count keep their old bytes, here the fill from memset.
  EXPECT_EQ(ids[3][0], 'z');

  const tagPipsConfig idle = config("sim-lab-1");
  count = 4;
  ASSERT_EQ(plugin.PPGetQueuedJobId(&idle, ids, &count), 0u);
  // An empty queue is a success with count 0, not an error.
  EXPECT_EQ(count, 0u);
  // No slots at all is refused with 6, even though this printer has no job to return.
  count = 0;
  EXPECT_EQ(plugin.PPGetQueuedJobId(&idle, ids, &count), 6u);
}

TEST_F(PrintExports, JobDetailsMatchIdsIgnoringCase) {
  const tagPipsConfig c = config("sim-lab-3");
  // Five ids that cover lower case, an unknown id and a repeated job. Found jobs fill the records
  // without gaps and in the order asked: J-1001, J-1003, J-1002, J-1001.
  const char ids[5][32] = {"j-1001", "J-1003", "J-4040", "J-1002", "J-1001"};
  std::vector<tagPPJOB_DETAIL> details(5);
  unsigned long count = 5;
  ASSERT_EQ(
      plugin.PPGetJobDetail(&c, &count, ids, details.data(), PP_JOB_DETAIL_QUEUED | PP_JOB_DETAIL_COMPLETED),
      0u);
  ASSERT_EQ(count, 4u);  // the unknown id is passed over
  const tagPPJOB_DETAIL& first = details[0];
  // The record has the printer's spelling of the id, not the "j-1001" that was asked for.
  EXPECT_STREQ(first.jobId, "J-1001");
  EXPECT_STREQ(first.jobName, "Site plan");
  EXPECT_STREQ(first.userName, "ana");
  EXPECT_STREQ(first.computerName, "ws-ana");
  EXPECT_EQ(+first.impressionNum, 4u);
  EXPECT_EQ(+first.jobCopies, 2u);
  EXPECT_EQ(+first.jobDataSize, 1048576u);
  EXPECT_STREQ(first.papersize, "A1");
  EXPECT_STREQ(first.jobPrintQuality, "fine");
  EXPECT_STREQ(first.jobProgress, "printing");
  EXPECT_STREQ(first.state, "printing");
  EXPECT_STREQ(first.reason, "none");
  EXPECT_EQ(+first.completeImpression, 1u);
  EXPECT_STREQ(first.printStartDatetime, "2026-12-19T09:30:00");
  EXPECT_EQ(+first.estimateTimePage, 95u);
  EXPECT_STREQ(first.inputbinLogicalName, "Roll_1");
  // Queued and completed: one record whose progress is the completion status.
  EXPECT_STREQ(details[1].jobId, "J-1003");
  EXPECT_STREQ(details[1].jobName, "Poster");
  EXPECT_STREQ(details[1].jobProgress, "completed");
  EXPECT_STREQ(details[2].jobId, "J-1002");
  EXPECT_STREQ(details[2].reason, "waiting");
  // Compares raw bytes, so whatever follows the terminating nulls has to agree too.
  EXPECT_EQ(std::memcmp(&details[3], &details[0], sizeof(tagPPJOB_DETAIL)), 0);  // the same id twice

  // The request carried one element per id and kind.
  const auto received = printer("sim-lab-3").received();
  ASSERT_FALSE(received.empty());
  size_t jobinfo = 0, completion = 0;
  // Each comparison adds 0 or 1. Five ids in two kinds make ten elements; the repeated and the
  // unknown id are sent like the others.
  for (const auto& param : received.back().command.params) {
    jobinfo += param.name == "qolt:jobinfo";
    completion += param.name == "qolt:jobcompletion_info";
  }
  EXPECT_EQ(jobinfo, 5u);
  EXPECT_EQ(completion, 5u);

  unsigned long one = 1;
  // 0x4 is neither of the two job kinds, and the count of 0 below leaves nothing to ask for; both
  // give 6.
  EXPECT_EQ(plugin.PPGetJobDetail(&c, &one, ids, details.data(), 0x4), 6u);
  one = 0;
  EXPECT_EQ(plugin.PPGetJobDetail(&c, &one, ids, details.data(), 0x1), 6u);

  // A job name that does not fit its field fails the call.
  printer("sim-lab-3").update([](simulator::PrinterProfile& p) {
    p.services["print"]["jobs"][0]["jobname"] = std::string(256, 'n');
  });
  const char exact[1][32] = {"J-1001"};
  // The first call had lowered count to 4, and exact holds a single id.
  count = 1;
  EXPECT_EQ(plugin.PPGetJobDetail(&c, &count, exact, details.data(), PP_JOB_DETAIL_QUEUED), 1u);
}

// Once an interim answer lists every asked job, the expected-response wait ends the exchange with
// that answer: the details come from it, the final answer (held back 20 s) is not waited for.
TEST_F(PrintExports, JobDetailsEndEarlyWithTheInterimAnswerListingEveryJob) {
  printer("sim-lab-3").update([](simulator::PrinterProfile& p) {
    nlohmann::json& print = p.services["print"];
    // The profile is changed before the call, as the printer has to hold these settings when the
    // request arrives.
    print["job_interims"] = 3;
    print["job_interim_lists_all"] = true;
    print["job_final_delay_ms"] = 20000;
    print["jobs"][0]["jobname"] = "Site plan (collected)";
  });
  const tagPipsConfig c = config("sim-lab-3");
  // Asked in the reverse of their order in the queue, which the records below have to follow.
  const char ids[2][32] = {"J-1003", "J-1001"};
  std::vector<tagPPJOB_DETAIL> details(2);
  unsigned long count = 2;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(
      plugin.PPGetJobDetail(&c, &count, ids, details.data(), PP_JOB_DETAIL_QUEUED | PP_JOB_DETAIL_COMPLETED),
      0u);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // Well under the 20 s for which the final answer is held back, so a call that waited for it
  // would fail here.
  EXPECT_LT(elapsed, std::chrono::seconds(5));
  ASSERT_EQ(count, 2u);
  EXPECT_STREQ(details[0].jobId, "J-1003");
  // The completion status is already merged in, although the exchange ended on an interim answer.
  EXPECT_STREQ(details[0].jobProgress, "completed");
  EXPECT_STREQ(details[1].jobId, "J-1001");
  EXPECT_STREQ(details[1].jobName, "Site plan (collected)");
  EXPECT_EQ(+details[1].estimateTimePage, 95u);
}

TEST_F(PrintExports, CurrentPaperSizeAndPaperCapabilities) {
  const tagPipsConfig c = config("sim-lab-1");
  tagPP_PAPERSIZE_INFO info{};
  ASSERT_EQ(plugin.PPGetCurrentPapersizeInfo(&c, "proll1", &info), 0u);
  EXPECT_STREQ(info.papersize, "A1");
  // 594 x 841 mm in tenths of a millimetre.
  EXPECT_EQ(+info.width, 5940u);
  EXPECT_EQ(+info.height, 8410u);
  EXPECT_EQ(plugin.PPGetCurrentPapersizeInfo(&c, "nobin", &info), 10u);
  const tagPipsConfig e = config("sim-lab-4");  // only a name for its bin
  ASSERT_EQ(plugin.PPGetCurrentPapersizeInfo(&e, "proll1", &info), 0u);
  EXPECT_STREQ(info.papersize, "A0");
  // This printer gives the size name without dimensions; the call succeeds and reports 0 for the
  // width.
  EXPECT_EQ(+info.width, 0u);
  EXPECT_EQ(plugin.PPGetCurrentPapersizeInfo(&c, nullptr, &info), 6u);

  tagPP_PAPERSIZE_CAP cap;
  // Starts from 0xFF bytes so that the zeros expected below have to be written by the plug-in.
  std::memset(&cap, 0xFF, sizeof cap);
  ASSERT_EQ(plugin.PPGetPapersizeCap(&c, "A4", &cap), 0u);
  EXPECT_EQ(+cap.papersizeSize[0], 2100u);
  EXPECT_EQ(+cap.papersizeSize[1], 2970u);
  // Equals the sheet width less two margins, 2100 - 2 * 30; the duplex height follows the same
  // sum, 2970 - 60 = 2910.
  EXPECT_EQ(+cap.printareaBorder[0], 2040u);
  EXPECT_EQ(+cap.printareaDuplex[1], 2910u);
  EXPECT_EQ(+cap.marginBorder[0], 30);
  EXPECT_STREQ(cap.availableInputbin, "roll1,manual1");
  // cap still holds the A4 figures here, so a stale 2040 would show up in the next check.
  ASSERT_EQ(plugin.PPGetPapersizeCap(&c, "B0", &cap), 0u);
  EXPECT_EQ(+cap.printareaBorder[0], 0u);  // zeroed, not known for this size
  // A name the printer does not list gives 10, while an empty name is an argument error, 6.
  EXPECT_EQ(plugin.PPGetPapersizeCap(&c, "C9", &cap), 10u);
  EXPECT_EQ(plugin.PPGetPapersizeCap(&c, "", &cap), 6u);

  // Preset to 7, a value that none of the four limits has, to catch a field that is not written.
  tagpipsSize minimum{7, 7}, maximum{7, 7};
  ASSERT_EQ(plugin.PPGetCustomPapersizeRange(&c, "roll1", &minimum, &maximum), 0u);
  // The width limits match the ends of the roll width list in the capabilities test, 2540 and
  // 11180.
  EXPECT_EQ(+minimum.width, 2540u);
  EXPECT_EQ(+maximum.width, 11180u);
  EXPECT_EQ(+minimum.height, 1000u);
  EXPECT_EQ(+maximum.height, 180000u);
  EXPECT_EQ(plugin.PPGetCustomPapersizeRange(&c, "roll9", &minimum, &maximum), 10u);
}

TEST_F(PrintExports, RawAnswersAreWrittenToFiles) {
  const std::filesystem::path folder = velmora::test::currentTestRoot() / "raw";
  // Made beforehand because the call does not create folders; a missing one gives 31.
  std::filesystem::create_directories(folder);
  const tagPipsConfig c = config("sim-lab-1");
  const std::string statusPath = (folder / "status.xml").string();
  ASSERT_EQ(plugin.PPGetStatusRaw(&c, statusPath.c_str()), 0u);
  const std::string status = velmora::test::readFile(statusPath);
  EXPECT_NE(status.find("idle"), std::string::npos);
  EXPECT_NE(status.find("marker_info"), std::string::npos);
  EXPECT_EQ(plugin.PPGetStatusRaw(&c, statusPath.c_str()), 33u);  // never overwritten
  // Shows that the refusal left the first answer whole, neither emptied nor written anew.
  EXPECT_EQ(velmora::test::readFile(statusPath), status);

  const std::string capabilityPath = (folder / "capability.xml").string();
  ASSERT_EQ(plugin.PPGetCapabilityRaw(&c, capabilityPath.c_str()), 0u);
  EXPECT_NE(velmora::test::readFile(capabilityPath).find("roll_media_width"), std::string::npos);

  EXPECT_EQ(plugin.PPGetStatusRaw(&c, (folder / "missing" / "s.xml").string().c_str()), 31u);
  EXPECT_EQ(plugin.PPGetStatusRaw(&c, nullptr), 6u);
}

namespace {

// What the callback has reported so far; last keeps only the newest value, so after the update it
// shows how far the progress got.
struct Progress {
  unsigned calls = 0;
  unsigned last = 0;
};

// Static state is not needed, since the test's Progress comes back through the user pointer.
unsigned onProgress(const char*, unsigned value, void* user) {
  auto* progress = static_cast<Progress*>(user);
  ++progress->calls;
  progress->last = value;
  return 0;
}

}  // namespace

TEST_F(PrintExports, FirmwareUpdateSendsTheFileInChunks) {
  const std::filesystem::path file = velmora::test::currentTestRoot() / "firmware.bin";
  // 17 bytes over 3 MiB, so that chunks of 1 MiB leave a short last one.
  std::string data(3 * 1024 * 1024 + 17, '\0');
  // i * 131 steps through all 256 byte values and i >> 9 changes the mask every 512 bytes, so
  // neighbouring blocks differ. Zero bytes occur too, which a transfer treating the data as text
  // would stumble over.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 131) ^ (i >> 9));
  velmora::test::writeFile(file, data);

  const tagPipsConfig c = config("sim-lab-1");
  Progress progress;
  // Holds a plain pointer to progress, which has to stay in scope until the update returns.
  tagPIPS_PROGRESS_CALLBACK_INFO callback{onProgress, &progress, 0};
  ASSERT_EQ(plugin.PPUpdateFirmware(&c, file.c_str(), &callback, nullptr, 1024 * 1024), 0u);
  const nlohmann::json updates = printer("sim-lab-1").snapshot().services["print"]["firmware_updates"];
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0]["jobname"], "Firmware");
  EXPECT_EQ(updates[0]["execution_mode"], "not_store");
  EXPECT_EQ(updates[0]["execution_timing"], "wait_script_end");
  EXPECT_EQ(updates[0]["size"], data.size());
  EXPECT_EQ(updates[0]["fnv1a64"], fnv1a64Hex(data));
  // How often the callback runs is left open; only the closing value of 100 is fixed.
  EXPECT_GE(+progress.calls, 1u);
  EXPECT_EQ(+progress.last, 100u);

  // Without a callback and with chunk size 0 the update still succeeds, now under the job name
  // given.
  ASSERT_EQ(plugin.PPUpdateFirmware(&c, file.c_str(), nullptr, "Release 2.0", 0), 0u);
  EXPECT_EQ(printer("sim-lab-1").snapshot().services["print"]["firmware_updates"][1]["jobname"],
            "Release 2.0");

  // Counted after the two good updates, so that the two failing calls can be shown to add no
  // request.
  const size_t before = printer("sim-lab-1").received().size();
  EXPECT_EQ(plugin.PPUpdateFirmware(&c, (file.string() + ".missing").c_str(), nullptr, nullptr, 0), 31u);
  const std::filesystem::path empty = velmora::test::currentTestRoot() / "empty.bin";
  velmora::test::writeFile(empty, "");
  EXPECT_EQ(plugin.PPUpdateFirmware(&c, empty.c_str(), nullptr, nullptr, 0), 10u);
  EXPECT_EQ(printer("sim-lab-1").received().size(), before);  // nothing sent
  EXPECT_EQ(plugin.PPUpdateFirmware(nullptr, file.c_str(), nullptr, nullptr, 0), 6u);
}

TEST_F(PrintExports, ExportsExactlyItsNames) {
  for (const char* name :
       {"KNOWN_TAGS_ORDER", "RESERVED_JOBIDS", "STATUS_FLAGS_AND_NAMES", "CAPABILITY_FLAGS_AND_NAMES"})
    EXPECT_NE(plugin.symbol(name), nullptr) << name;
  for (const char* name : {"localPPGetStatusInfo", "doCommunication", "logging",
                           "_Z15doCommunicationPK14_tagPipsConfig13E_QOLTOP_TYPEP15CResponseFilter"})
    EXPECT_EQ(plugin.symbol(name), nullptr) << name;
  // The lookup gives a bare address, so the cast relies on SFlagsAndNames having the same layout
  // as the rows in the plug-in.
  const auto* rows = static_cast<const SFlagsAndNames*>(plugin.symbol("STATUS_FLAGS_AND_NAMES"));
  EXPECT_EQ(+rows[1].flag, 0x40ull);
  EXPECT_STREQ(rows[1].name, "vzq:eid_attribute");
  const auto* reserved = static_cast<const uint32_t*>(plugin.symbol("RESERVED_JOBIDS"));
  EXPECT_EQ(reserved[0], 12345678u);
}
