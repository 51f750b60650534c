// Raw answers written to files and the firmware update through the real transport to the
// simulated sample fleet.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/hash.h"
#include "print_plugin.h"
#include "test_env.h"

namespace velmora::print::test {

namespace {

// Checks two things that move whole files: raw printer answers saved to a path, and a firmware
// image sent to the printer. For the image, the simulated printer's own record of the update
// (size, hash, job name) is compared with the data written locally, while Progress collects what
// the callback reports during the call. Failing calls are checked by result code and, for unusable
// images, by the printer's request count staying the same.
struct Progress {
  unsigned calls = 0;
  unsigned last = 0;
};

// The plug-in hands back the user pointer given with the callback, here the test's Progress, which
// therefore has to outlive the update call.
unsigned onProgress(const char*, unsigned value, void* user) {
  auto* progress = static_cast<Progress*>(user);
  ++progress->calls;
  progress->last = value;
  return 0;
}

}  // namespace

TEST_F(PrintExports, RawAnswersAreWrittenToFiles) {
  const std::filesystem::path folder = velmora::test::currentTestRoot() / "raw";
  // The folder has to exist first: a path in a missing folder gives 31, as checked below.
  std::filesystem::create_directories(folder);
  const tagPipsConfig c = config("sim-lab-1");
  const std::string statusPath = (folder / "status.xml").string();
  ASSERT_EQ(plugin.PPGetStatusRaw(&c, statusPath.c_str()), 0u);
  const std::string status = velmora::test::readFile(statusPath);
  EXPECT_NE(status.find("idle"), std::string::npos);
  EXPECT_NE(status.find("marker_info"), std::string::npos);
  EXPECT_EQ(plugin.PPGetStatusRaw(&c, statusPath.c_str()), 33u);  // never overwritten
  // Compares the content too, since the refused call could still have emptied the file.
  EXPECT_EQ(velmora::test::readFile(statusPath), status);

  const std::string capabilityPath = (folder / "capability.xml").string();
  ASSERT_EQ(plugin.PPGetCapabilityRaw(&c, capabilityPath.c_str()), 0u);
  EXPECT_NE(velmora::test::readFile(capabilityPath).find("roll_media_width"), std::string::npos);

  EXPECT_EQ(plugin.PPGetStatusRaw(&c, (folder / "missing" / "s.xml").string().c_str()), 31u);
  EXPECT_EQ(plugin.PPGetStatusRaw(&c, nullptr), 6u);
}

TEST_F(PrintExports, FirmwareUpdateSendsTheFileInChunks) {
  const std::filesystem::path file = velmora::test::currentTestRoot() / "firmware.bin";
  // 3145745 bytes: with chunks of 1 MiB, three full ones and a tail of 17 bytes.
  std::string data(3 * 1024 * 1024 + 17, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 131) ^ (i >> 9));
  velmora::test::writeFile(file, data);

  const tagPipsConfig c = config("sim-lab-1");
  Progress progress;
  tagPIPS_PROGRESS_CALLBACK_INFO callback{onProgress, &progress, 0};
  // No job name is given here, so the printer records the default, "Firmware".
  ASSERT_EQ(plugin.PPUpdateFirmware(&c, file.c_str(), &callback, nullptr, 1024 * 1024), 0u);
  const nlohmann::json updates = printer("sim-lab-1").snapshot().services["print"]["firmware_updates"];
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0]["jobname"], "Firmware");
  EXPECT_EQ(updates[0]["execution_mode"], "not_store");
  EXPECT_EQ(updates[0]["execution_timing"], "wait_script_end");
  EXPECT_EQ(updates[0]["size"], data.size());
  EXPECT_EQ(updates[0]["fnv1a64"].get<uint64_t>(), velmora::platform::fnv1a64(data));
  EXPECT_GE(+progress.calls, 1u);
  EXPECT_EQ(+progress.last, 100u);

  ASSERT_EQ(plugin.PPUpdateFirmware(&c, file.c_str(), nullptr, "Release 2.0", 0), 0u);
  // Needs a new snapshot, because updates is a copy taken before the second call.
  EXPECT_EQ(printer("sim-lab-1").snapshot().services["print"]["firmware_updates"][1]["jobname"],
            "Release 2.0");

  const size_t before = printer("sim-lab-1").received().size();
  EXPECT_EQ(plugin.PPUpdateFirmware(&c, (file.string() + ".missing").c_str(), nullptr, nullptr, 0), 31u);
  const std::filesystem::path empty = velmora::test::currentTestRoot() / "empty.bin";
  velmora::test::writeFile(empty, "");
  EXPECT_EQ(plugin.PPUpdateFirmware(&c, empty.c_str(), nullptr, nullptr, 0), 10u);
  // A missing and an empty image are both turned down before any request goes out.
  EXPECT_EQ(printer("sim-lab-1").received().size(), before);  // nothing sent
  EXPECT_EQ(plugin.PPUpdateFirmware(nullptr, file.c_str(), nullptr, nullptr, 0), 6u);
}

}  // namespace velmora::print::test
