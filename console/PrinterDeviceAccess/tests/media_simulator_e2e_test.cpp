// The media operations through the real media plug-in and transport to the sample fleet's media
// printer (four media in two link groups, sim-lab-2), with the device queries where an operation
// asks them: what the calibration tab and the status refresh read of a printer.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "PrinterDeviceAccess/ConnectionController.h"
#include "PrinterDeviceAccess/PrinterDeviceAccess.h"
#include "device_access_e2e_support.h"
#include "test_env.h"

namespace velmora::printerdeviceaccess::test {
namespace {

namespace fs = std::filesystem;

// Reads one simulated printer's media data through the whole chain, from the access object over
// the plug-in to the printer and back. The three tests follow the three ways to the data: the
// link, header and table queries, the files of a single medium, and one download of all files that
// is then read locally. They check that the lists stay in step and that temporary files are gone
// afterwards, while the files of the full download are kept and read from the work folder.
const std::string kPrefix = "custom-media-type-velmora-";
// Built from kPrefix, which has to stay defined above: globals of one source file are initialised
// in the order of their definitions.
const std::string kA1 = kPrefix + "A1", kA2 = kPrefix + "A2", kB1 = kPrefix + "B1", kB2 = kPrefix + "B2";

class MediaSimulator : public SampleFleet {
 protected:
  void SetUp() override {
    SampleFleet::SetUp();
    work = velmora::test::currentTestRoot() / "work";
    fs::create_directories(work);
  }
  // Measures the distance from the first entry to a default-constructed iterator, which is the
  // end. The walk is recursive and counts subfolders too.
  size_t filesIn(const fs::path& folder) {
    return size_t(
        std::distance(fs::recursive_directory_iterator(folder), fs::recursive_directory_iterator()));
  }

  fs::path work;
  CConnectionController controller{nullptr};
  // Holds the controller's address, so the controller stays declared before it and is destroyed
  // after it.
  CPrinterDeviceAccess access{2, 1, &controller};
};

TEST_F(MediaSimulator, CalibrationLinksPopHeaderAndMediaTable) {
  bool supported = false;
  ASSERT_EQ(access.IsSupportedCalibrationLink(AT(port("sim-lab-2")), &supported, false), PRDEVAC_SUCCESS);
  EXPECT_TRUE(supported);

  uint32_t group = 0;
  std::vector<std::string> ids, applied, times;
  std::vector<uint32_t> levels;
  ASSERT_EQ(access.GetCalibLinkData(AT(port("sim-lab-2")), &group, &ids, &applied, &levels, &times),
            PRDEVAC_SUCCESS);
  EXPECT_EQ(group, 1u);
  // The order is not sorted by id or group, so the other lists can be read only by index: index 1
  // is kB1, with kB2 applied, level 1 and the second time.
  EXPECT_EQ(ids, (std::vector<std::string>{"", kB1, kA1, kA2}));
  EXPECT_EQ(applied, (std::vector<std::string>{kA1, kB2, kA1, kA1}));
  EXPECT_EQ(levels, (std::vector<uint32_t>{2, 1, 95, 95}));
  EXPECT_EQ(times, (std::vector<std::string>{"20261201093000", "20261130170500", "20261201093000",
                                             "20261201093000"}));

  std::vector<std::pair<std::string, uint32_t>> pairs;
  std::string hmi1, hmi2, hmn;
  int64_t updated = 0;
  const std::string folder = work.string() + "/";
  ASSERT_EQ(
      access.GetPopHeaderData(AT(port("sim-lab-2")), folder.c_str(), &pairs, &hmi1, &hmi2, &hmn, &updated),
      PRDEVAC_SUCCESS);
  // B2 is not visible.
  EXPECT_EQ(pairs,
            (std::vector<std::pair<std::string, uint32_t>>{{kA1, 0x1A2Bu}, {kA2, 0x3C4Du}, {kB1, 0x5E6Fu}}));
  EXPECT_EQ(updated, 1764581400);
  EXPECT_EQ(filesIn(work), 0u) << "the received POP header is deleted";

  std::vector<std::string> supports, targets, ranks;
  // ids still holds the four entries of the link query; it is emptied so that the comparison sees
  // this call's ids alone.
  ids.clear();
  ASSERT_EQ(access.GetMediaMitData(AT(port("sim-lab-2")), &ids, &supports, &targets, &ranks),
            PRDEVAC_SUCCESS);
  // kB2 appears here although the POP header left it out: visibility does not filter the media
  // table.
  EXPECT_EQ(ids, (std::vector<std::string>{kA1, kA2, kB1, kB2}));
  EXPECT_EQ(supports, (std::vector<std::string>{"common", "common", "individual", "none"}));
  EXPECT_EQ(ranks, (std::vector<std::string>{"1", "1", "2", "2"}));
}

TEST_F(MediaSimulator, NamesAndCustomFlagOfOneMedium) {
  // The test's localizations: English (1033, "EN") and Japanese (1041, "JP").
  MediaNameList names;
  bool custom = false;
  ASSERT_EQ(
      access.GetHMIHMNdata(AT(port("sim-lab-2")), kB2.c_str(), work.c_str(), &names, &custom, true, true),
      PRDEVAC_SUCCESS);
  EXPECT_EQ(names, (MediaNameList{{1033, "Custom Canvas"}, {1041, "カスタムキャンバス"}}));
  EXPECT_TRUE(custom);
  // B1 has only its third HMI file: the plug-in finds it.
  names.clear();
  ASSERT_EQ(
      access.GetHMIHMNdata(AT(port("sim-lab-2")), kB1.c_str(), work.c_str(), &names, &custom, true, true),
      PRDEVAC_SUCCESS);
  // The flag was true after kB2, so this false must have been written for kB1.
  EXPECT_FALSE(custom);
  EXPECT_EQ(filesIn(work), 0u) << "both received files are deleted";

  const std::string hmnPath = (work / "tmp_HMN").string();
  std::string name;
  // The caller chooses the file name here; the file is gone once the name has been read.
  ASSERT_EQ(access.GetMediaNameByLangId(AT(port("sim-lab-2")), kA2.c_str(), hmnPath.c_str(), 1041, &name),
            PRDEVAC_SUCCESS);
  EXPECT_EQ(name, "半光沢紙");
  EXPECT_FALSE(fs::exists(hmnPath));
}

TEST_F(MediaSimulator, AllMediaFilesInOneDownload) {
  bool supported = false;
  ASSERT_EQ(access.IsSupportedHighSpeedReceiveData(AT(port("sim-lab-2")), &supported), PRDEVAC_SUCCESS);
  EXPECT_TRUE(supported);
  ASSERT_EQ(access.GetAllMediaQualityParamFiles(AT(port("sim-lab-2")), work.c_str()), PRDEVAC_SUCCESS);
  // One transfer brings the files of all four media, which is the point of this way over a request
  // per medium.
  EXPECT_EQ(received("sim-lab-2", "media", "ReceiveData"), 1u);

  MediaNameList names;
  ASSERT_EQ(access.ReadMediaNamesFromMediaQualityParamFile(work.c_str(), kA1.c_str(), &names),
            PRDEVAC_SUCCESS);
  EXPECT_EQ(names, (MediaNameList{{1033, "Glossy Photo Paper"}, {1041, "光沢紙"}}));
  struct Case {
    // A reference to one of the constants above, which outlive the array; a temporary string must
    // not be put here.
    const std::string& id;
    bool custom;
  } cases[] = {{kA1, false}, {kA2, false}, {kB1, false}, {kB2, true}};
  for (const Case& c : cases) {
    // Starts as the opposite of the expected value, so an output left unwritten would be noticed.
    bool custom = !c.custom;
    ASSERT_EQ(access.ReadCustomTypeFromMediaQualityParamFile(work.c_str(), c.id.c_str(), &custom),
              PRDEVAC_SUCCESS)
        << c.id;
    EXPECT_EQ(custom, c.custom) << c.id;
  }
  // The id below contains a path and is refused as an argument, even though no printer is involved
  // in the read.
  bool custom = false;
  EXPECT_EQ(access.ReadCustomTypeFromMediaQualityParamFile(work.c_str(), "../x", &custom),
            PRDEVAC_BAD_ARGUMENT);
}

}  // namespace
}  // namespace velmora::printerdeviceaccess::test
