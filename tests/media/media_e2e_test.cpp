// The media plug-in through the real transport to the sample fleet's media printer (four media in
// two calibration link groups): the console's road from the data formats to the names and
// category read from the expanded media-quality folders, the file downloads, media jobs and their
// completion, and hostile answers.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bound_plugin.h"
#include "simulator/pips_connection.h"
#include "simulator/printer.h"
#include "simulator/sample_fleet.h"
#include "test_env.h"
#include "velmora/media_binding.h"

namespace {

namespace fs = std::filesystem;
using velmora::simulator::Fault;
using velmora::simulator::FaultKind;
using velmora::test::currentTestRoot;
using velmora::test::readFile;

constexpr const char* kPrinter = "sim-lab-2";
// Tests pick media by index, so the order matters: 0 and 1 form the first link group, 2 and 3 the
// second. The expected folders, names and table rows below follow the same order.
const char* const kMedia[] = {"custom-media-type-velmora-A1", "custom-media-type-velmora-A2",
                              "custom-media-type-velmora-B1", "custom-media-type-velmora-B2"};

constexpr char kMediaBundle[] = MEDIA_BUNDLE_NAME;
// Loaded when made.
struct MediaPlugin : velmora::test::PluginBesideTest<velmora::MediaBinding, kMediaBundle> {
  // Loading in the constructor makes the fixture's plug-in ready before SetUp runs, so no test has
  // to load it.
  MediaPlugin() { load(); }
};

// Returns a copy, so changes made by a test do not reach the fleet. A renamed or removed printer
// throws here, which GoogleTest reports as a failure of the test.
velmora::simulator::PrinterProfile mediaPrinter() {
  for (velmora::simulator::PrinterProfile& profile : velmora::simulator::sampleFleet())
    if (profile.name == kPrinter) return profile;
  throw std::runtime_error("the sample fleet has no media printer");
}

// Each test gets its own printer with the unchanged sample profile. Tests change the media service
// through setMedia and judge the plug-in by its results and by the commands the printer received.
class MediaE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    printer = std::make_unique<velmora::simulator::SimulatedPrinter>(mediaPrinter());
    printer->start();
    config = velmora::simulator::pipsConfigFor(*printer);
  }

  void setMedia(const std::function<void(nlohmann::json&)>& change) {
    printer->update([&](velmora::simulator::PrinterProfile& p) { change(p.services["media"]); });
  }
  size_t count(const char* operation) const { return printer->receivedCount("media", operation); }
  // Keeps the order of arrival and leaves out other services, so a test can compare the whole
  // sequence of a media job.
  std::vector<std::string> mediaOperations() const {
    std::vector<std::string> names;
    for (const velmora::simulator::ReceivedCommand& c : printer->received())
      if (c.command.service == "media") names.push_back(c.command.operation);
    return names;
  }
  std::string path(const std::string& name) const { return (currentTestRoot() / name).string(); }
  // Polls of the record's own budget: count polls, interval seconds apart.
  void pollBudget(uint32_t polls, uint32_t seconds) {
    // The budget is the second of two records; the first stays zeroed. The config only points to
    // the array, which is a fixture member and so lives as long as the config does. For example,
    // pollBudget(5, 0) allows five polls without a pause.
    budget[1] = {polls, seconds};
    config.extNum = 2;
    config.pExt = budget;
  }

  MediaPlugin media;
  std::unique_ptr<velmora::simulator::SimulatedPrinter> printer;
  tagPipsConfig config{};
  tagPipsConfigExt budget[2] = {};
};

TEST_F(MediaE2E, ConsoleRoadFromDataFormatsToNamesAndCategory) {
  tagOPERATION_FORMAT_CAP* formats = nullptr;
  uint32_t formatCount = 0;
  ASSERT_EQ(media.GetAvailableOperationFormat(&config, &formats, &formatCount), 0);
  bool allAtOnce = false;
  // The values are two levels deep, a list of formats with a list of texts each. The answer is
  // kept in a flag because the texts are gone once the record is released.
  for (uint32_t i = 0; i < formatCount; ++i) {
    const uint32_t values = formats[i].count;
    char** texts = formats[i].values;
    for (uint32_t v = 0; v < values; ++v)
      allAtOnce = allAtOnce || std::strcmp(texts[v], MEDIA_FORMAT_BLOCK_HEADER_ALL) == 0;
  }
  media.ReleaseAvailableOperationFormat(formats, formatCount);
  // The rest of the test uses the download of all media at once, so it goes on only if the printer
  // offers that format.
  ASSERT_TRUE(allAtOnce);

  const fs::path folder = currentTestRoot() / "received";
  fs::create_directories(folder);
  MINIPOP_INFO_EX* list = nullptr;
  int listed = 0;
  ASSERT_EQ(media.ReceiveMediaQualityParamFiles(&config, folder.c_str(), &list, &listed), 0);
  // The loop below indexes two arrays of four with this count, so a different number has to end
  // the test here.
  ASSERT_EQ(listed, 4);
  const char* folders[] = {"miniPOP_A1", "miniPOP_A2", "miniPOP_B1", "miniPOP_B2"};
  const int linkGroups[] = {1, 1, 2, 2};
  for (int i = 0; i < listed; ++i) {
    // The list names the folder of each medium relative to the receiving folder, not as a full
    // path.
    EXPECT_STREQ(list[i].folderPath, folders[i]);
    EXPECT_EQ(int(list[i].info.calibLinkGroup), linkGroups[i]);
    EXPECT_EQ(int(list[i].info.minipopFormatVersion), 1);
  }
  media.ReleaseMiniPopInfoEx(list, unsigned(listed));
  // The archive is only a step on the way: after it has been expanded it must not remain beside
  // the folders.
  EXPECT_FALSE(fs::exists(folder / "mediaQualityParamData.tar"));
  // A printer-supplied media id never leads out of the received folder.
  for (const char* hostile : {"../x", "a/b", "custom-media-type-velmora-../../etc"}) {
    char buffer[1024];
    unsigned size = sizeof buffer;
    EXPECT_EQ(media.SearchFileInMediaQualityParamFiles(folder.c_str(), hostile, FILE_TYPE_HMN, buffer, &size),
              int(PIPS_ERR_PARAMETER))
        << hostile;
  }

  struct Expected {
    const char* hmi;  // the first HMI file of the medium
    const char* name;
    unsigned category;
  } expected[] = {{"HMI1.xml", "Glossy Photo Paper", 3},
                  {"HMI1.xml", "Semigloss Photo Paper", 3},
                  {"HMI3.xml", "Matte Proof Paper", 5},
                  {"HMI1.xml", "Custom Canvas", 14}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(kMedia[i]);
    // Writes the found path only on success, so a failed search leaves the caller's string empty.
    // The size goes in as the room in the buffer and is set anew for each search.
    auto find = [&](int type, std::string* found) {
      char buffer[1024];
      unsigned size = sizeof buffer;
      const int r = media.SearchFileInMediaQualityParamFiles(folder.c_str(), kMedia[i], type, buffer, &size);
      if (r == 0) *found = buffer;
      return r;
    };
    std::string hmi, hmn, mit;
    ASSERT_EQ(find(FILE_TYPE_HMI, &hmi), 0);
    // The search returns the first HMI file the medium has, which need not be number 1: the third
    // medium has only HMI3.xml.
    EXPECT_EQ(fs::path(hmi).filename(), expected[i].hmi);
    ASSERT_EQ(find(FILE_TYPE_HMN, &hmn), 0);
    ASSERT_EQ(find(FILE_TYPE_MIT, &mit), 0);
    EXPECT_EQ(fs::path(mit).parent_path(), folder / folders[i]);

    hmnData2* names = nullptr;
    ASSERT_EQ(media.ReadHmnFile2(hmn.c_str(), &names), 0);
    bool english = false;
    // The file holds names in several languages or may do so; only the entry marked EN is
    // compared, and a file without one leaves the flag false and fails the check.
    for (uint64_t n = 0; n < names->count; ++n)
      if (std::strcmp(names->entries[n].language, "EN") == 0)
        english = std::strcmp(names->entries[n].name, expected[i].name) == 0;
    EXPECT_TRUE(english);
    media.ReleaseHmnData2(names);
    hmiData* hmiRecord = nullptr;
    ASSERT_EQ(media.ReadHmiFile(hmi.c_str(), &hmiRecord), 0u);
    EXPECT_EQ(unsigned(hmiRecord->mediumCategory), expected[i].category);
    media.ReleaseHmiData(hmiRecord);
  }
}

TEST_F(MediaE2E, CalibrationInformationAndMediaTable) {
  // No version fits in 7 bytes: 9 with the 8 needed, before anything is sent.
  char small[8];
  uint32_t smallSize = 7;
  EXPECT_EQ(media.ReceiveMitFormatVersion(&config, small, &smallSize), int(PIPS_ERR_BUFFER_TOO_SMALL));
  EXPECT_EQ(smallSize, 8u);
  // The size is checked before the transport is used, so the printer has seen no command at all up
  // to here.
  EXPECT_TRUE(printer->received().empty());
  uint32_t group = 0;
  ASSERT_EQ(media.ReceiveCalibrationLinkGroup(&config, &group), 0);
  EXPECT_EQ(group, 1u);
  uint32_t conversion = 0;
  ASSERT_EQ(media.ReceiveConversionGroup(&config, &conversion), 0);
  EXPECT_EQ(conversion, 3u);
  char version[16];
  uint32_t size = sizeof version;
  ASSERT_EQ(media.ReceiveMitFormatVersion(&config, version, &size), 0);
  EXPECT_STREQ(version, "1.00");

  calibrationInfo* info = nullptr;
  uint32_t entries = 0;
  ASSERT_EQ(media.ReceiveCalibrationInfo(&config, &info, &entries), 0);
  ASSERT_EQ(entries, 4u);
  EXPECT_EQ(uint32_t(info[0].type), 0u);
  EXPECT_EQ(uint32_t(info[0].level), 2u);
  EXPECT_STREQ(info[0].executed_media, kMedia[0]);
  // An entry of type 0 names the medium it was executed with and has no custom paper type, while
  // the later entries checked here pair a custom paper type with an applied medium.
  EXPECT_STREQ(info[0].custom_papertype, "");
  EXPECT_EQ(uint32_t(info[1].type), 1u);
  // Both media of an entry come from the same link group: this one pairs B1 with B2, and entry 3
  // pairs A2 with A1.
  EXPECT_STREQ(info[1].custom_papertype, kMedia[2]);
  EXPECT_STREQ(info[1].applied_media, kMedia[3]);
  EXPECT_STREQ(info[3].custom_papertype, kMedia[1]);
  EXPECT_STREQ(info[3].applied_media, kMedia[0]);
  EXPECT_EQ(uint32_t(info[3].level), 95u);
  EXPECT_EQ(media.ReleaseCalibrationInfo(info, entries), 0);

  capmediainfo* table = nullptr;
  ASSERT_EQ(media.ReceiveCapMediaInfo(&config, &table, &entries), 0);
  ASSERT_EQ(entries, 4u);
  for (uint32_t i = 0; i < entries; ++i) EXPECT_STREQ(table[i].custom_papertype, kMedia[i]);
  EXPECT_STREQ(table[3].calibration_support, "none");
  EXPECT_EQ(media.ReleaseCapMediaInfo(table, entries), 0);

  // The POP header as the printer's answer, read back with the file reader.
  const std::string header = path("PopHeader");
  // The answer goes to a file first and is parsed by the plug-in's own reader, so this covers both
  // the download and the parser.
  ASSERT_EQ(media.ReceivePopHeader(&config, header.c_str(), false), 0);
  popHeader* pop = nullptr;
  ASSERT_EQ(media.ReadPopHeaderFile(header.c_str(), &pop), 0);
  EXPECT_EQ(int64_t(pop->pop_db_time), 1764581400);
  ASSERT_EQ(uint32_t(pop->papertype_num), 4u);
  EXPECT_STREQ(pop->papertype_info[0].id, kMedia[0]);
  EXPECT_EQ(uint32_t(pop->papertype_info[0].checksum), 0x1A2Bu);
  EXPECT_EQ(int(pop->papertype_info[3].visible), 0);
  EXPECT_EQ(media.ReleasePopHeaderData(pop), 0);

  setMedia([](nlohmann::json& m) { m.erase("pop_header"); });
  // A missing POP header has a result code of its own, while a missing calibration group or
  // calibration information gives the general not-found code below.
  EXPECT_EQ(media.ReceivePopHeader(&config, header.c_str(), false), MEDIA_ERR_NO_POP_HEADER);
  setMedia([](nlohmann::json& m) {
    m.erase("calibration_group");
    m.erase("calibration_info");
  });
  EXPECT_EQ(media.ReceiveCalibrationLinkGroup(&config, &group), int(PIPS_ERR_NOT_FOUND));
  EXPECT_EQ(media.ReceiveCalibrationInfo(&config, &info, &entries), int(PIPS_ERR_NOT_FOUND));
}

TEST_F(MediaE2E, MediumFilesAsThePrinterHasThem) {
  // B1 has only HMI file 3: file number 0 tries 1, 2 and 3 and writes the third's data.
  const std::string hmi = path("hmi.xml");
  ASSERT_EQ(media.ReceiveHMIFile(&config, hmi.c_str(), kMedia[2], 0), 0);
  // The three requests show that the search stops at the first file found: numbers 1 and 2 are
  // missing, and 3 delivers.
  EXPECT_EQ(count("ReceiveData"), 3u);
  hmiData* record = nullptr;
  ASSERT_EQ(media.ReadHmiFile(hmi.c_str(), &record), 0u);
  EXPECT_EQ(unsigned(record->mediumCategory), 5u);
  media.ReleaseHmiData(record);
  // A file number the medium lacks is asked once.
  printer->clearReceived();
  // The first medium has no third HMI file. Because the number was given explicitly, no other
  // number may be tried in its place.
  EXPECT_NE(media.ReceiveHMIFile(&config, hmi.c_str(), kMedia[0], 3), 0);
  EXPECT_EQ(count("ReceiveData"), 1u);
  printer->clearReceived();

  // A first try that fails with another detail stops at once.
  printer->injectFault(Fault{FaultKind::Ng, "media", "ReceiveData", 0, "Suspended", 0, 1});
  EXPECT_EQ(media.ReceiveHMIFile(&config, hmi.c_str(), kMedia[2], 0), int(PIPS_ERR_NG_SUSPENDED));
  EXPECT_EQ(count("ReceiveData"), 1u);

  const std::string hmn = path("HMN.xml"), mini = path("mini.tar"), map = path("map.xml"),
                    mit = path("MIT.bin");
  ASSERT_EQ(media.ReceiveHMNFile(&config, hmn.c_str(), kMedia[3]), 0);
  EXPECT_NE(readFile(hmn).find("Custom Canvas"), std::string::npos);
  ASSERT_EQ(media.ReceiveMiniPOP(&config, mini.c_str(), kMedia[1]), 0);
  miniPOPInfo* prefix = nullptr;
  ASSERT_EQ(media.ReadMiniPOPInfo(mini.c_str(), &prefix), 0);
  // The second medium belongs to link group 1, so this also shows that the file fetched is that
  // medium's.
  EXPECT_EQ(int(prefix->calibLinkGroup), 1);
  EXPECT_EQ(media.ReleaseMiniPopInfo(prefix), 0);
  ASSERT_EQ(media.ReceiveMitMapFile(&config, map.c_str()), 0);
  ASSERT_EQ(media.ReceiveMitFile(&config, mit.c_str(), kMedia[0]), 0);
  mitData* mitRecord = nullptr;
  // Both mask words have all bits set. The map file has to be fetched before this call, since the
  // MIT file is read together with it.
  unsigned long mask[2] = {~0ul, ~0ul};
  ASSERT_EQ(media.ReadMitFile(mit.c_str(), map.c_str(), &mitRecord, mask), 0);
  EXPECT_EQ(media.ReleaseMitData(mitRecord), 0);
  // A medium the printer does not have: the earlier file stays.
  const std::string before = readFile(hmn);
  // The failed call is given the path of the good file on purpose, so the comparison after it can
  // show that the content was not replaced or emptied.
  EXPECT_NE(media.ReceiveHMNFile(&config, hmn.c_str(), "custom-media-type-velmora-NONE"), 0);
  EXPECT_EQ(readFile(hmn), before);
}

TEST_F(MediaE2E, MediaDataListIsOneJobTheSimulatorRecords) {
  const std::string mini1 = path("m1.tar"), pop1 = path("p1.xml"), mini2 = path("m2.tar"),
                    pop2 = path("p2.xml");
  // The mini-POPs to send are first fetched from the same printer, which gives the job real
  // archives whose sizes can be compared afterwards.
  ASSERT_EQ(media.ReceiveMiniPOP(&config, mini1.c_str(), kMedia[0]), 0);
  ASSERT_EQ(media.ReceiveMiniPOP(&config, mini2.c_str(), kMedia[2]), 0);
  velmora::test::writeFile(pop1, "<pop>1</pop>");
  velmora::test::writeFile(pop2, "<pop>2</pop>");
  // The downloads above are dropped from the record, so the sequence compared below begins with
  // StartJob.
  printer->clearReceived();
  pollBudget(5, 0);
  const mediaDataEntry entries[2] = {{kMedia[0], pop1.c_str(), mini1.c_str()},
                                     {kMedia[2], pop2.c_str(), mini2.c_str()}};
  ASSERT_EQ(media.SendMediaDataList(&config, entries, 2), 0);
  // Both media share one StartJob and one EndJob. Each medium takes two SendData and one
  // UpdateData, and the single GetStatus shows that the first poll already found the job complete.
  EXPECT_EQ(mediaOperations(),
            (std::vector<std::string>{"StartJob", "SendData", "SendData", "UpdateData", "SendData",
                                      "SendData", "UpdateData", "EndJob", "GetStatus"}));
  const nlohmann::json received = printer->snapshot().services["media"]["received_media"];
  // Six entries are two media with three operations each, so index 3 is where the second medium
  // begins. The mini-POP goes before the POP header, although an entry names the header first.
  ASSERT_EQ(received.size(), 6u);
  EXPECT_EQ(received[0]["format"], "media_unique_block");
  EXPECT_EQ(received[0]["custom_papertype"], kMedia[0]);
  EXPECT_EQ(received[0]["size"], fs::file_size(mini1));
  EXPECT_EQ(received[1]["format"], "pop_header");
  // The text "<pop>1</pop>" is 5 + 1 + 6 = 12 bytes long, so the file was sent without anything
  // added.
  EXPECT_EQ(received[1]["size"], 12u);
  EXPECT_EQ(received[2]["operation"], "UpdateData");
  EXPECT_EQ(received[3]["custom_papertype"], kMedia[2]);
  EXPECT_EQ(received[3]["size"], fs::file_size(mini2));

  struct Case {
    const char* status;
    int result;
  } outcomes[] = {{"error", PIPS_ERR_JOB_ERROR},
                  {"cancelled", PIPS_ERR_JOB_CANCELLED},
                  {"done", PIPS_ERR_JOB_ABANDONED},
                  {"never", PIPS_ERR_JOB_TIMEOUT}};
  for (const Case& c : outcomes) {
    SCOPED_TRACE(c.status);
    // The printer gives its final word at the second poll, so the three cases that end take two
    // queries. For "never" all five polls of the budget are used up and the result is a timeout.
    setMedia([&](nlohmann::json& m) { m["job_completion"] = {{"status", c.status}, {"polls", 2}}; });
    printer->clearReceived();
    EXPECT_EQ(media.SendMediaDataList(&config, entries, 1), c.result);
    EXPECT_EQ(count("GetStatus"), std::string(c.status) == "never" ? 5u : 2u);
  }
}

TEST_F(MediaE2E, CancelEndsAThirtyMinuteJobWaitWithinOneInterval) {
  const std::string mini = path("m.tar"), pop = path("p.xml");
  ASSERT_EQ(media.ReceiveMiniPOP(&config, mini.c_str(), kMedia[0]), 0);
  velmora::test::writeFile(pop, "<pop/>");
  setMedia([](nlohmann::json& m) { m["job_completion"] = {{"status", "never"}}; });
  // 1800 polls one second apart make the thirty minutes, so only the cancel can end this wait
  // within the test's limit.
  pollBudget(1800, 1);
  // Static because the cancel check is a plain function pointer: a lambda converts to one only if
  // it captures nothing, and a static variable needs no capture.
  static std::atomic<bool> cancel{false};
  config.pfnCancelCheck = [](void*) -> int { return cancel.load() ? 1 : 0; };
  std::thread canceller([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    cancel = true;
  });
  const auto start = std::chrono::steady_clock::now();
  const mediaDataEntry entry{kMedia[0], pop.c_str(), mini.c_str()};
  const int result = media.SendMediaDataList(&config, &entry, 1);
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The thread is joined before the expectations, so it has ended whatever they find.
  canceller.join();
  EXPECT_EQ(result, int(PIPS_ERR_JOB_ABANDONED));
  EXPECT_LT(elapsed, 1.5 + 1.0 + 1.0);  // the cancel, one interval, and room for a loaded machine
  // Polls are a second apart and the cancel comes after 1.5 seconds, so there is room for two
  // queries at most. A third would mean that the cancel was not noticed in time.
  EXPECT_LE(count("GetStatus"), 2u);
}

// The peak memory a process reached, in bytes, from its own status; -1 when it cannot be read.
long long peakResidentBytes() {
  std::FILE* status = std::fopen("/proc/self/status", "re");
  if (!status) return -1;
  char line[256];
  // Stays -1 when the file has no VmHWM line. The kernel gives the value in kB, so it is
  // multiplied by 1024 below.
  long long kib = -1;
  while (std::fgets(line, sizeof line, status))
    if (std::sscanf(line, "VmHWM: %lld kB", &kib) == 1) break;
  std::fclose(status);
  return kib < 0 ? -1 : kib * 1024;
}

// A large download is held once: the answers' data are written as they arrived, never joined
// into a second copy first. Measured in a child process, apart from the simulator's own memory.
TEST_F(MediaE2E, ALargeDownloadIsHeldOnce) {
  // 48 MiB is large enough for a second copy to stand out clearly against the transfer buffers.
  constexpr size_t kSize = 48u << 20;
  const fs::path files = currentTestRoot() / "large";
  fs::create_directories(files);
  {
    // The block ends the string's life before the fork, so the source data are not part of the
    // memory the child starts with.
    std::string data(kSize, '\0');
    for (size_t i = 0; i < kSize; ++i) data[i] = static_cast<char>('a' + i % 23);
    velmora::test::writeFile(files / "mit_map.xml", data);
  }
  setMedia([&](nlohmann::json& m) { m["files"] = files.string(); });
  const std::string target = path("map.xml");
  // The transport is bound and in use before the child is forked, as in a running console, so that
  // the child measures the download alone.
  tagOPERATION_FORMAT_CAP* formats = nullptr;
  uint32_t formatCount = 0;
  ASSERT_EQ(media.GetAvailableOperationFormat(&config, &formats, &formatCount), 0);
  media.ReleaseAvailableOperationFormat(formats, formatCount);
  int results[2];
  ASSERT_EQ(pipe(results), 0);
  // After a fork the child has only the calling thread. The printer's threads stay in the parent
  // and go on serving the child's download from there.
  const pid_t child = fork();
  if (child == 0) {
    // If the download hangs, the signal ends the child after a minute. Its end of the pipe then
    // closes, and the parent's read and waitpid return instead of blocking forever.
    alarm(60);
    long long outcome[2] = {-1, -1};
    std::FILE* reset = std::fopen("/proc/self/clear_refs", "we");
    // Writing 5 to clear_refs sets the peak back to the present size, so memory used before the
    // download does not hide its growth. The close must succeed too, because the buffered text may
    // reach the kernel only then.
    const bool resettable = reset && std::fputs("5", reset) >= 0 && std::fclose(reset) == 0;
    const long long before = peakResidentBytes();
    outcome[0] = media.ReceiveMitMapFile(&config, target.c_str());
    const long long after = peakResidentBytes();
    // The growth stays at -1 unless the reset and both readings worked, which the parent takes as
    // a reason to skip the measurement.
    if (resettable && before >= 0 && after >= 0) outcome[1] = after - before;
    // _exit leaves without running exit handlers or flushing the stdio buffers copied from the
    // parent, so the child cannot repeat test output or tear down what it shares with the parent.
    _exit(write(results[1], outcome, sizeof outcome) == sizeof outcome ? 0 : 1);
  }
  // The parent gives up its own writing end, as otherwise a child that died without writing would
  // leave the read waiting for data that cannot come.
  close(results[1]);
  long long outcome[2] = {-1, -1};
  const ssize_t got = read(results[0], outcome, sizeof outcome);
  close(results[0]);
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_EQ(got, static_cast<ssize_t>(sizeof outcome));
  EXPECT_EQ(outcome[0], 0);
  EXPECT_EQ(fs::file_size(target), kSize);
  // The skips come after the checks of result and file size, so the download itself is tested even
  // where the memory cannot be measured.
  if (outcome[1] < 0) GTEST_SKIP() << "the peak memory of a process cannot be reset here";
  if (velmora::test::kUnderAddressSanitizer || velmora::test::kUnderThreadSanitizer)
    GTEST_SKIP() << "a sanitizer's allocator keeps freed memory: the peak says nothing here";
  // Held once it stays near the data's size (transfer buffers and growth on top); a joined copy
  // takes it past twice the size.
  EXPECT_LT(outcome[1], static_cast<long long>(kSize) * 7 / 4) << "peak growth of the download";
}

TEST_F(MediaE2E, MediaJobsWaitForSuccess) {
  const std::string mini = path("m.tar"), pop = path("PopHeader");
  ASSERT_EQ(media.ReceiveMiniPOP(&config, mini.c_str(), kMedia[1]), 0);
  ASSERT_EQ(media.ReceivePopHeader(&config, pop.c_str(), false), 0);
  printer->clearReceived();
  ASSERT_EQ(media.SendMediaData(&config, mini.c_str(), pop.c_str(), kMedia[1]), 0);
  EXPECT_EQ(count("UpdateData"), 1u);
  // The length of 3 covers the letters without the closing zero byte. The flag makes this call
  // return without waiting for the job, unlike the one above.
  ASSERT_EQ(media.pmdSendData(&config, "lf_adjust", "abc", 3, nullptr, 0, MEDIA_SEND_NO_WAIT), 0);
}

TEST_F(MediaE2E, HostileAnswersEndInResultCodes) {
  // Each case pairs an injected fault with the call that runs into it. The calls are stored as
  // functions, so they run inside the loop, after their fault has been set.
  struct Case {
    const char* name;
    Fault fault;
    std::function<int()> call;
    int result;
  } cases[] = {
      {"malformed answer", Fault{FaultKind::Malformed, "media", "GetStatus"},
       [&] {
         calibrationInfo* info = nullptr;
         uint32_t n = 0;
         return media.ReceiveCalibrationInfo(&config, &info, &n);
       },
       PIPS_ERR_INVALID_RESPONSE},
      {"connection dropped mid-answer", Fault{FaultKind::Drop, "media", "ReceiveData"},
       [&] { return media.ReceiveHMNFile(&config, path("h.xml").c_str(), kMedia[0]); }, PIPS_ERR_TRANSPORT_5},
      {"oversized data past the limit", Fault{FaultKind::Oversized, "media", "ReceiveData", 0, "", 3u << 20},
       [&] {
         // The limit is 1 MiB and the fault is set for 3 MiB. The variable is removed again right
         // after the call, because it belongs to the whole process and would also limit the cases
         // and tests that follow.
         setenv("VELMORA_MEDIA_MAX_APPDATA_BYTES", "1048576", 1);
         const int r =
             media.ReceiveMediaQualityParamFiles(&config, currentTestRoot().c_str(), nullptr, nullptr);
         unsetenv("VELMORA_MEDIA_MAX_APPDATA_BYTES");
         return r;
       },
       PIPS_ERR_NO_MEMORY},
      {"oversized mini-POP data", Fault{FaultKind::Oversized, "media", "ReceiveData", 0, "", 4096},
       // Data behind the stamped mini-POPs fails the check.
       [&] {
         return media.ReceiveMediaQualityParamFiles(&config, currentTestRoot().c_str(), nullptr, nullptr);
       },
       PIPS_ERR_INVALID_RESPONSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Faults of the case before are removed first, so each call meets only its own.
    printer->clearFaults();
    printer->injectFault(c.fault);
    EXPECT_EQ(c.call(), c.result);
    // Aimed at the dropped connection, the one case that writes to this path: an interrupted
    // download must leave no partial file behind.
    EXPECT_FALSE(fs::exists(path("h.xml")));
  }
  printer->clearFaults();
  // Missing and hostile values in the profile's answers.
  setMedia([](nlohmann::json& m) {
    // Three different gaps: a level that is not a number, an empty set of formats, and a medium
    // whose folder does not exist. The first makes the answer invalid, the second counts as not
    // found, and the third makes both downloads below fail.
    m["calibration_info"] = {{{"type", "common"}, {"level", "x1"}}};
    m["operation_formats"] = nlohmann::json::object();
    m["media"][0]["folder"] = "miniPOP_MISSING";
  });
  calibrationInfo* info = nullptr;
  uint32_t n = 0;
  EXPECT_EQ(media.ReceiveCalibrationInfo(&config, &info, &n), int(PIPS_ERR_INVALID_RESPONSE));
  tagOPERATION_FORMAT_CAP* formats = nullptr;
  EXPECT_EQ(media.GetAvailableOperationFormat(&config, &formats, &n), int(PIPS_ERR_NOT_FOUND));
  EXPECT_NE(media.ReceiveMediaQualityParamFiles(&config, currentTestRoot().c_str(), nullptr, nullptr), 0);
  EXPECT_NE(media.ReceiveMiniPOP(&config, path("m.tar").c_str(), kMedia[0]), 0);
  EXPECT_FALSE(fs::exists(path("m.tar")));
}

}  // namespace
