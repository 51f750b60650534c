/*
 * Gives every test its own scripted printer, a manager that reaches devices only through that
 * script's maker, and a working folder. SetUp loads the media and creates the folder, and TearDown
 * removes it with its contents. Tests then change the script, call the manager, and compare its
 * answers with the calls the script counted.
 */
#pragma once
// A manager over one scripted printer, with the test's logger.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "CalibInfoMng/CalibInfoMng.h"
#include "CalibInfoMng/scripted_device.h"
#include "Logger/test_logger.h"
#include "platform/folders.h"

namespace velmora::calibinfomng::test {

class ManagerTest : public ::testing::Test {
 protected:
  // Three media A, B, C: A carries its own calibration, B uses A's, C none.
  void SetUp() override {
    ScriptedMedia a{.id = "A",
                    .checksum = 11,
                    .applied = "A",
                    .recommendation = 95,
                    .calibTime = "20261201120000",
                    .calibType = "individual",
                    .makeTargetTime = "100",
                    .inkLevel = "300",
                    .names = {{1033, "Alpha"}, {1041, "Alpha-ja"}},
                    .custom = true};
    ScriptedMedia b{
        .id = "B", .checksum = 12, .applied = "A", .calibType = "common", .names = {{1033, "Beta"}}};
    ScriptedMedia c{.id = "C", .checksum = 13, .calibType = "none", .names = {{1033, "Gamma"}}};
    devices.printer.media = {a, b, c};
    std::string error;
    // The process id and test name keep test processes running side by side out of each other's
    // folders. The closing slash is needed because tests append names directly, as in `work +
    // "AllMedia"`.
    folder = velmora::platform::temporaryDirectory(&error) + "calibinfo-work-" + std::to_string(::getpid()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    std::filesystem::create_directories(folder);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  std::vector<uint32_t> statesOf(const std::vector<CMediaInfo>& media) {
    std::vector<uint32_t> states;
    for (const CMediaInfo& m : media) states.push_back(m.GetGettingStatus());
    return states;
  }

  velmora::logger::test::ScopedTestLogger log;
  ScriptedDevices devices;
  // The manager must stay below `devices`: members are initialised in order of declaration, and
  // this line already calls `devices.maker()`.
  CCalibInfoMng manager{nullptr, nullptr, nullptr, devices.maker()};
  PrinterPort port{"ipv4", "", "127.0.0.1", 0, 0};
  std::string folder;  // a fresh working folder
};

}  // namespace velmora::calibinfomng::test
