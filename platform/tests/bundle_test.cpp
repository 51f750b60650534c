#include "platform/bundle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/folders.h"
#include "platform/property_list.h"
#include "test_env.h"

namespace fs = std::filesystem;

namespace {

const std::string kFixture = std::string(VELMORA_TEST_BINARY_DIR) + "/fixtures/platformFixture.plugin";

void writeInfoPlist(const fs::path& path, bool withExecutable) {
  platform::PlistPtr info(plist_new_dict());
  plist_dict_set_item(info.get(), "CFBundleIdentifier", plist_new_string("com.example.X"));
  plist_dict_set_item(info.get(), "CFBundleVersion", plist_new_string("123"));
  plist_dict_set_item(info.get(), "CFBundleShortVersionString", plist_new_string("1.2.3"));
  if (withExecutable) plist_dict_set_item(info.get(), "CFBundleExecutable", plist_new_string("XMain"));
  fs::create_directories(path.parent_path());
  ASSERT_TRUE(platform::writePropertyList(path.string(), info.get(), platform::PlistFormat::Xml));
}

}  // namespace

TEST(Bundle, DescribesAnApplicationBundle) {
  const fs::path app = velmora::test::currentTestRoot() / "Apps" / "X.app";
  const std::string exe = (app / "Contents/Linux/X").string();
  for (bool withExecutable : {true, false}) {
    writeInfoPlist(app / "Contents/Info.plist", withExecutable);
    platform::MainBundle b = platform::describeBundleOfExecutable(exe);
    EXPECT_TRUE(b.isBundle);
    EXPECT_EQ(b.bundlePath, app.string());
    EXPECT_EQ(b.executablePath, exe);
    EXPECT_EQ(b.identifier, "com.example.X");
    EXPECT_EQ(b.version, "123");
    EXPECT_EQ(b.shortVersion, "1.2.3");
    EXPECT_EQ(b.executableName, withExecutable ? "XMain" : "X");
    EXPECT_EQ(b.resourcesPath, (app / "Contents/Resources").string());
    EXPECT_EQ(b.builtInPlugInsPath, (app / "Contents/PlugIns").string());
    EXPECT_EQ(b.frameworksPath, (app / "Contents/Frameworks").string());
  }
}

TEST(Bundle, AnythingElseIsABareExecutable) {
  for (const char* exe : {"/opt/tools/X.app/Linux/X", "/opt/X/Contents/Linux/X", "/opt/tools/run"}) {
    platform::MainBundle b = platform::describeBundleOfExecutable(exe);
    const std::string folder = fs::path(exe).parent_path().string();
    EXPECT_FALSE(b.isBundle) << exe;
    EXPECT_EQ(b.bundlePath, folder);
    EXPECT_EQ(b.resourcesPath, folder);
    EXPECT_EQ(b.builtInPlugInsPath, folder);
    EXPECT_EQ(b.frameworksPath, folder);
    EXPECT_EQ(b.identifier, "");
    EXPECT_EQ(b.executableName, fs::path(exe).filename().string());
  }
}

TEST(Bundle, TestBinaryIsItsOwnMainBundle) {
  const platform::MainBundle& b = platform::mainBundle();
  EXPECT_FALSE(b.isBundle);
  EXPECT_EQ(b.identifier, "");
  EXPECT_TRUE(fs::equivalent(b.executablePath, fs::read_symlink("/proc/self/exe")));
  EXPECT_TRUE(fs::equivalent(b.bundlePath, VELMORA_TEST_BINARY_DIR));
  EXPECT_EQ(platform::mainBundleIdentifierOrExecutableName(), "platform_tests");
  EXPECT_EQ(platform::localApplicationsDirectory(), b.bundlePath);
  EXPECT_EQ(platform::imagePathContaining(reinterpret_cast<const void*>(&platform::mainBundle)),
            b.executablePath);
}

TEST(Bundle, LoadRefusesRelativeAndReportsMissing) {
  std::string error;
  EXPECT_EQ(platform::loadBundle("fixtures/platformFixture.plugin", &error), nullptr);
  EXPECT_NE(error.find("relative"), std::string::npos) << error;
  error.clear();
  EXPECT_EQ(platform::loadBundle("", &error), nullptr);
  EXPECT_NE(error, "");
  error.clear();
  const std::string missing = (velmora::test::currentTestRoot() / "none.plugin").string();
  EXPECT_EQ(platform::loadBundle(missing, &error), nullptr);
  EXPECT_NE(error.find(missing), std::string::npos) << error;

  const fs::path notElf = velmora::test::currentTestRoot() / "text.plugin";
  velmora::test::writeFile(notElf, "not a shared object");
  error.clear();
  EXPECT_EQ(platform::loadBundle(notElf.string(), &error), nullptr);
  EXPECT_NE(error, "");
  EXPECT_EQ(platform::loadBundle(velmora::test::currentTestRoot().string()), nullptr);  // a folder
}

TEST(Bundle, LoadsFixtureAndFindsItsImage) {
  std::string error;
  void* handle = platform::loadBundle(kFixture, &error);
  ASSERT_NE(handle, nullptr) << error;
  auto answer = reinterpret_cast<int (*)()>(platform::bundleSymbol(handle, "velmoraFixtureAnswer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(platform::bundleSymbol(handle, "velmoraFixtureHidden"), nullptr);
  EXPECT_EQ(platform::bundleSymbol(handle, "noSuchName"), nullptr);
  EXPECT_EQ(platform::bundleSymbol(nullptr, "velmoraFixtureAnswer"), nullptr);

  const std::string image = platform::imagePathContaining(reinterpret_cast<const void*>(answer));
  EXPECT_TRUE(fs::equivalent(image, kFixture)) << image;
  platform::releaseBundle(handle);
  EXPECT_EQ(answer(), 42);  // RTLD_NODELETE keeps the code mapped
  platform::releaseBundle(nullptr);
  EXPECT_EQ(platform::imagePathContaining(nullptr), "");
}
