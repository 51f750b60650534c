// The media operations against the fixture media plug-in beside this test (canned records of one
// printer, among them ids no file name may be made of), with the device queries of the simulated
// fleet where an operation asks them. Every record the plug-in hands out comes back to it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CommonUtil/CommonUtil.h"
#include "PrinterDeviceAccess/ConnectionController.h"
#include "PrinterDeviceAccess/PrinterDeviceAccess.h"
#include "device_access_e2e_support.h"
#include "test_env.h"
#include "velmora/media_exchange.h"

namespace velmora::printerdeviceaccess::test {
namespace {

namespace fs = std::filesystem;

// Runs the media operations on canned plug-in records and checks how they are filtered, turned
// into parallel lists and mapped to result codes. The test and the access object share one loaded
// plug-in, so a failure or setting made through the fixture's controls takes effect in the next
// operation, and the call counters show what that operation asked for. Files are received into a
// work folder of the test, which shows whether an operation cleaned up after itself. After each
// test the number of records still handed out must be zero, on failing paths too.
const std::string kPrefix = "custom-media-type-velmora-";
const std::string kFirst = kPrefix + "0001";
const std::string kSecond = kPrefix + "0002";
const std::string kThird = kPrefix + "0003";

// The fixture's controls, bound from the same loaded bundle the device access binds.
struct MediaFixture {
  // The functions are bound before reset is called, so that a test starts from the fixture's
  // initial state even if the bundle is still loaded from an earlier one. The check for null is
  // needed because a failed bind is recorded but does not stop the constructor.
  MediaFixture() {
    bundle = CommonUtil::LoadLibrary(CommonUtil::createFilePathFromModulePath(MEDIA_BUNDLE_NAME).c_str());
    bind(reset, "MediaFixtureReset");
    bind(fail, "MediaFixtureFail");
    bind(set, "MediaFixtureSet");
    bind(liveRecords, "MediaFixtureLiveRecords");
    bind(calls, "MediaFixtureCalls");
    if (reset) reset();
  }
  // Gives back this struct's own hold on the bundle. The fixture class declares the struct before
  // the access object, so it is destroyed after it.
  ~MediaFixture() { CommonUtil::FreeLibrary(bundle); }
  // The type to cast to is deduced from the member, so a member's declaration must match the
  // exported function exactly: the compiler cannot notice a difference.
  template <class Fn>
  void bind(Fn& fn, const char* name) {
    fn = reinterpret_cast<Fn>(CommonUtil::GetProcAddress(bundle, name));
    EXPECT_NE(fn, nullptr) << name;
  }
  void* bundle = nullptr;
  void (*reset)() = nullptr;
  // Takes a function name, the code it is to answer, and whether it still hands out its record:
  // the tests pass 1 where a record comes with the failure and 0 where none does.
  void (*fail)(const char*, int, int) = nullptr;
  void (*set)(const char*, int) = nullptr;
  // Records handed out and not yet given back.
  long (*liveRecords)() = nullptr;
  // Calls of the named plug-in function since the last reset.
  unsigned (*calls)(const char*) = nullptr;
};

class MediaOperations : public SampleFleet {
 protected:
  void SetUp() override {
    SampleFleet::SetUp();
    work = velmora::test::currentTestRoot() / "work";
    fs::create_directories(work);
  }
  // Runs while the members still exist, so the bundle is loaded and the function pointer can be
  // called.
  void TearDown() override { EXPECT_EQ(media.liveRecords(), 0) << "a record was not given back"; }
  // Lists subfolders as well as files, with paths relative to the folder. An empty result
  // therefore means that not even a folder was left behind.
  std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
      names.push_back(fs::relative(entry.path(), folder).string());
    return names;
  }

  MediaFixture media;
  fs::path work;
  CConnectionController controller{nullptr};
  CPrinterDeviceAccess access{2, 1, &controller};
};

TEST_F(MediaOperations, CalibrationLinkDataInStep) {
  uint32_t group = 0;
  // The four lists run in step: index 2 is kThird in ids, kFirst in applied, 3 in levels and the
  // last of the times. A refused entry has to be left out of all four, or the entries after it
  // would be paired with the wrong values.
  std::vector<std::string> ids, applied, times;
  std::vector<uint32_t> levels;
  ASSERT_EQ(access.GetCalibLinkData(AT(port("sim-lab-2")), &group, &ids, &applied, &levels, &times),
            PRDEVAC_SUCCESS);
  EXPECT_EQ(group, 7u);
  // The "common" entry has no media id and its executed medium; "../../calibration" is refused.
  EXPECT_EQ(ids, (std::vector<std::string>{"", kFirst, kThird}));
  EXPECT_EQ(applied, (std::vector<std::string>{"glossy-standard", kFirst, kFirst}));
  EXPECT_EQ(levels, (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(times, (std::vector<std::string>{"20261201093000", "20261202100000", "20261204110000"}));
  EXPECT_TRUE(log.logged("media id refused. mediaId[../../calibration]"));

  // A failure that still hands the list out: mapped, and the list goes back.
  media.fail("ReceiveCalibrationInfo", PIPS_ERR_INVALID_RESPONSE, 1);
  EXPECT_EQ(access.GetCalibLinkData(AT(port("sim-lab-2")), &group, &ids, &applied, &levels, &times),
            PRDEVAC_PRINTER_ERROR);
  // The group is a required output like the lists; a null pointer is refused.
  EXPECT_EQ(access.GetCalibLinkData(AT(port("sim-lab-2")), nullptr, &ids, &applied, &levels, &times),
            PRDEVAC_BAD_ARGUMENT);
}

TEST_F(MediaOperations, PopHeaderOfTheVisibleMedia) {
  std::vector<std::pair<std::string, uint32_t>> pairs;
  std::string hmi1, hmi2, hmn;
  int64_t updated = 0;
  // This operation is given its folder with a trailing slash; the operations below that take a
  // folder get it without one.
  const std::string folder = work.string() + "/";
  ASSERT_EQ(
      access.GetPopHeaderData(AT(port("sim-lab-2")), folder.c_str(), &pairs, &hmi1, &hmi2, &hmn, &updated),
      PRDEVAC_SUCCESS);
  // Entry 0002 is not visible (2); "a/b" is refused.
  EXPECT_EQ(pairs,
            (std::vector<std::pair<std::string, uint32_t>>{{kFirst, 0x11111111u}, {kThird, 0x33333333u}}));
  EXPECT_EQ(hmi1 + "," + hmi2 + "," + hmn, "HMI1,HMI2,HMN");
  EXPECT_EQ(updated, 1765432100);
  EXPECT_TRUE(filesIn(work).empty()) << "the received POP header is deleted";

  // The reader answers 10 with a record: the operation fails and the record goes back.
  media.fail("ReadPopHeaderFile", PIPS_ERR_NOT_FOUND, 1);
  EXPECT_EQ(
      access.GetPopHeaderData(AT(port("sim-lab-2")), folder.c_str(), &pairs, &hmi1, &hmi2, &hmn, &updated),
      PRDEVAC_PRINTER_ERROR);
  // The received file is deleted when reading it fails, just as after a success.
  EXPECT_TRUE(filesIn(work).empty());
}

TEST_F(MediaOperations, MediaInformationTable) {
  std::vector<std::string> ids, supports, times, ranks;
  ASSERT_EQ(access.GetMediaMitData(AT(port("sim-lab-2")), &ids, &supports, &times, &ranks), PRDEVAC_SUCCESS);
  EXPECT_EQ(ids, (std::vector<std::string>{kFirst, kSecond}));  // "back\slash" refused
  EXPECT_EQ(supports, (std::vector<std::string>{"supported", "not_supported"}));
  // The second medium has no time. Its empty string holds the place, so index 1 still means
  // kSecond in all four lists.
  EXPECT_EQ(times, (std::vector<std::string>{"20261205120000", ""}));
  EXPECT_EQ(ranks, (std::vector<std::string>{"A", "B"}));
  // A suspended printer keeps a code of its own, while the invalid response and the missing entry
  // in the tests above both become a printer error.
  media.fail("ReceiveCapMediaInfo", PIPS_ERR_NG_SUSPENDED, 1);
  EXPECT_EQ(access.GetMediaMitData(AT(port("sim-lab-2")), &ids, &supports, &times, &ranks),
            PRDEVAC_SUSPENDED);
}

TEST_F(MediaOperations, NamesInEveryLanguageAndTheCustomFlag) {
  // The test's localizations: English (1033, "EN") and Japanese (1041, "JP").
  MediaNameList names;
  bool custom = false;
  // The last two arguments say what is wanted: first the names, then the custom flag. The third
  // medium below asks for the names alone.
  ASSERT_EQ(
      access.GetHMIHMNdata(AT(port("sim-lab-2")), kFirst.c_str(), work.c_str(), &names, &custom, true, true),
      PRDEVAC_SUCCESS);
  EXPECT_EQ(names, (MediaNameList{{1033, "Glossy Custom 260"}, {1041, "Koutaku 260"}}));
  EXPECT_TRUE(custom);
  EXPECT_TRUE(filesIn(work).empty()) << "both received files are deleted";

  // Emptied so that the comparison sees nothing but the names of this call. The custom flag is
  // still true from the first medium, so the false expected below must be written.
  names.clear();
  ASSERT_EQ(
      access.GetHMIHMNdata(AT(port("sim-lab-2")), kSecond.c_str(), work.c_str(), &names, &custom, true, true),
      PRDEVAC_SUCCESS);
  EXPECT_EQ(names, (MediaNameList{{1033, "Matte 180"}, {1041, ""}}));  // one per language, named or not
  EXPECT_FALSE(custom);

  // An entry of the language without a name is passed over.
  names.clear();
  ASSERT_EQ(
      access.GetHMIHMNdata(AT(port("sim-lab-2")), kThird.c_str(), work.c_str(), &names, &custom, true, false),
      PRDEVAC_SUCCESS);
  EXPECT_EQ(names, (MediaNameList{{1033, "Second Entry"}, {1041, ""}}));
  EXPECT_TRUE(log.logged("pMediaName is NULL."));

  // Nothing wanted: nothing loaded, outputs untouched.
  media.reset();
  // Both outputs get values that a real answer would not leave unchanged, and the reset above has
  // set the call counters to zero.
  names = {{1, "kept"}};
  custom = true;
  EXPECT_EQ(access.GetHMIHMNdata(AT(port("sim-lab-2")), kFirst.c_str(), work.c_str(), &names, &custom, false,
                                 false),
            PRDEVAC_SUCCESS);
  EXPECT_EQ(names, (MediaNameList{{1, "kept"}}));
  EXPECT_EQ(media.calls("ReceiveHMNFile") + media.calls("ReceiveHMIFile"), 0u);

  // A media id that would leave the folder, or is no file name, fails that medium before any file.
  for (const char* bad : {"../escape", "a/b", "..", "tab\tid"}) {
    EXPECT_EQ(access.GetHMIHMNdata(AT(port("sim-lab-2")), bad, work.c_str(), &names, &custom, true, true),
              PRDEVAC_BAD_ARGUMENT)
        << bad;
  }
  // The counters have not been reset since the case where nothing was wanted, so zero means that
  // the refused ids did not reach the plug-in's receive functions.
  EXPECT_EQ(media.calls("ReceiveHMNFile") + media.calls("ReceiveHMIFile"), 0u);
}

TEST_F(MediaOperations, NameByLanguageThroughATemporaryFile) {
  // Here the caller names the temporary file itself and not just a folder. The operation deletes
  // it, whether the name is found or not.
  const std::string hmnPath = (work / "tmp_HMN").string();
  std::string name = "kept";
  ASSERT_EQ(access.GetMediaNameByLangId(AT(port("sim-lab-2")), kFirst.c_str(), hmnPath.c_str(), 1041, &name),
            PRDEVAC_SUCCESS);
  EXPECT_EQ(name, "Koutaku 260");
  EXPECT_FALSE(fs::exists(hmnPath));
  name = "kept";
  EXPECT_EQ(access.GetMediaNameByLangId(AT(port("sim-lab-2")), kFirst.c_str(), hmnPath.c_str(), 1036, &name),
            PRDEVAC_FAILURE);  // French is no language of this application
  EXPECT_EQ(name, "kept");
  // This failure comes after the file was received, at the reading step, so it covers both the
  // record and the file that have to be cleaned up.
  media.fail("ReadHmnFile2", PIPS_ERR_NO_MEMORY, 1);
  EXPECT_EQ(access.GetMediaNameByLangId(AT(port("sim-lab-2")), kFirst.c_str(), hmnPath.c_str(), 1041, &name),
            PRDEVAC_NO_MEMORY);
  EXPECT_TRUE(log.logged("failed to get all language media name."));
  EXPECT_FALSE(fs::exists(hmnPath));
}

TEST_F(MediaOperations, CalibrationLinksNeedBothServicesAndAGroup) {
  bool supported = false;
  ASSERT_EQ(access.IsSupportedCalibrationLink(AT(port("sim-lab-2")), &supported, false), PRDEVAC_SUCCESS);
  EXPECT_TRUE(supported);

  // These two codes mean that the printer has no link group. That is an answer and not an error:
  // the call succeeds and says false. The timeout below leaves the question open, so it is
  // reported as a failure.
  for (const int none : {PIPS_ERR_NOT_FOUND, PIPS_ERR_EMPTY_VALUE}) {
    media.fail("ReceiveCalibrationLinkGroup", none, 0);
    // Set back to true in each round, so that the false must come from the call.
    supported = true;
    EXPECT_EQ(access.IsSupportedCalibrationLink(AT(port("sim-lab-2")), &supported, false), PRDEVAC_SUCCESS);
    EXPECT_FALSE(supported) << none;
  }
  media.fail("ReceiveCalibrationLinkGroup", PIPS_ERR_TIMEOUT, 0);
  EXPECT_EQ(access.IsSupportedCalibrationLink(AT(port("sim-lab-2")), &supported, false),
            PRDEVAC_COMMUNICATION);

  // "media" without "maintenance": the group is never asked for.
  media.reset();
  setService("sim-lab-4", "device", [](nlohmann::json& d) { d["services"] = {"print", "media"}; });
  supported = true;
  EXPECT_EQ(access.IsSupportedCalibrationLink(AT(port("sim-lab-4")), &supported, false), PRDEVAC_SUCCESS);
  EXPECT_FALSE(supported);
  EXPECT_EQ(media.calls("ReceiveCalibrationLinkGroup"), 0u);
}

TEST_F(MediaOperations, AllMediaFilesInOneDownload) {
  bool supported = false;
  ASSERT_EQ(access.IsSupportedHighSpeedReceiveData(AT(port("sim-lab-2")), &supported), PRDEVAC_SUCCESS);
  EXPECT_TRUE(supported);
  // The same printer is now answered as unsupported, so the answer follows this setting and is
  // asked for anew.
  media.set("block_header_all", 0);
  ASSERT_EQ(access.IsSupportedHighSpeedReceiveData(AT(port("sim-lab-2")), &supported), PRDEVAC_SUCCESS);
  EXPECT_FALSE(supported);

  // The download itself does not depend on that setting: it succeeds although support was just
  // answered with false. A caller has to ask first.
  ASSERT_EQ(access.GetAllMediaQualityParamFiles(AT(port("sim-lab-2")), work.c_str()), PRDEVAC_SUCCESS);
  MediaNameList names;
  // The two read operations take no port. They work on the downloaded folder alone, so the
  // download has to come before them.
  ASSERT_EQ(access.ReadMediaNamesFromMediaQualityParamFile(work.c_str(), kFirst.c_str(), &names),
            PRDEVAC_SUCCESS);
  EXPECT_EQ(names, (MediaNameList{{1033, "Glossy Custom 260"}, {1041, "Koutaku 260"}}));
  bool custom = false;
  ASSERT_EQ(access.ReadCustomTypeFromMediaQualityParamFile(work.c_str(), kFirst.c_str(), &custom),
            PRDEVAC_SUCCESS);
  EXPECT_TRUE(custom);
  ASSERT_EQ(access.ReadCustomTypeFromMediaQualityParamFile(work.c_str(), kSecond.c_str(), &custom),
            PRDEVAC_SUCCESS);
  EXPECT_FALSE(custom);
  // The path was asked for twice: first without room, then with the length the plug-in gave.
  EXPECT_EQ(media.calls("SearchFileInMediaQualityParamFiles"), 6u);
  EXPECT_EQ(filesIn(work).size(), 6u) << "the received files stay for the caller";

  // A well-formed id that is not among the files is a failure; an id with a path in it is a bad
  // argument.
  EXPECT_EQ(access.ReadMediaNamesFromMediaQualityParamFile(work.c_str(), (kPrefix + "0009").c_str(), &names),
            PRDEVAC_FAILURE);
  EXPECT_EQ(access.ReadCustomTypeFromMediaQualityParamFile(work.c_str(), "../0001", &custom),
            PRDEVAC_BAD_ARGUMENT);
  // A code with no result of its own in this test: it comes out as the general printer error.
  media.fail("ReceiveMediaQualityParamFiles", 3005, 0);
  EXPECT_EQ(access.GetAllMediaQualityParamFiles(AT(port("sim-lab-2")), work.c_str()), PRDEVAC_PRINTER_ERROR);
  EXPECT_TRUE(log.logged("m_pPipsMediaWrapper->ReceiveMediaQualityParamFiles() failed. receivePath[" +
                         work.string() + "]."));
}

}  // namespace
}  // namespace velmora::printerdeviceaccess::test
