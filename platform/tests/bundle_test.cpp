/*
 * Checks how a bundle's paths and names are worked out from an executable's path and its
 * Info.plist, and how a plugin is loaded and its exports bound. The application bundle test writes
 * only an Info.plist, so the executable it describes need not exist. The loading tests use a
 * fixture plugin with one name that resolves and one that does not, and look at both the result
 * and error().
 */
#include "platform/bundle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/folders.h"
#include "platform/property_list.h"
#include "test_env.h"

namespace velmora::platform::test {

namespace fs = std::filesystem;

namespace {

const std::string kFixture = std::string(VELMORA_TEST_BINARY_DIR) + "/fixtures/platformFixture.plugin";

// withExecutable: CFBundleExecutable and CFBundleName are written too.
void writeInfoPlist(const fs::path& path, bool withExecutable) {
  // info owns the dictionary; each plist_dict_set_item hands its new value over to it, so nothing
  // else is freed here.
  velmora::platform::PlistPtr info(plist_new_dict());
  plist_dict_set_item(info.get(), "CFBundleIdentifier", plist_new_string("com.example.X"));
  plist_dict_set_item(info.get(), "CFBundleVersion", plist_new_string("123"));
  plist_dict_set_item(info.get(), "CFBundleShortVersionString", plist_new_string("1.2.3"));
  if (withExecutable) {
    plist_dict_set_item(info.get(), "CFBundleExecutable", plist_new_string("XMain"));
    plist_dict_set_item(info.get(), "CFBundleName", plist_new_string("Product X"));
  }
  fs::create_directories(path.parent_path());
  // ASSERT_TRUE returns from this helper only, so the calling test goes on after a failed write
  // with the failure recorded.
  ASSERT_TRUE(
      velmora::platform::writePropertyList(path.string(), info.get(), velmora::platform::PlistFormat::Xml));
}

}  // namespace

TEST(Bundle, DescribesAnApplicationBundle) {
  const fs::path app = velmora::test::currentTestRoot() / "Apps" / "X.app";
  const std::string exe = (app / "Contents/Linux/X").string();
  // The second pass overwrites the first Info.plist with one lacking the two names, so both must
  // fall back to X, the last part of exe.
  for (bool withExecutable : {true, false}) {
    writeInfoPlist(app / "Contents/Info.plist", withExecutable);
    velmora::platform::MainBundle b = velmora::platform::describeBundleOfExecutable(exe);
    EXPECT_TRUE(b.isBundle);
    EXPECT_EQ(b.bundlePath, app.string());
    EXPECT_EQ(b.executablePath, exe);
    EXPECT_EQ(b.identifier, "com.example.X");
    EXPECT_EQ(b.version, "123");
    EXPECT_EQ(b.shortVersion, "1.2.3");
    EXPECT_EQ(b.executableName, withExecutable ? "XMain" : "X");
    EXPECT_EQ(b.name, withExecutable ? "Product X" : "X") << "without a name: the executable's";
    EXPECT_EQ(b.resourcesPath, (app / "Contents/Resources").string());
    EXPECT_EQ(b.builtInPlugInsPath, (app / "Contents/PlugIns").string());
    EXPECT_EQ(b.frameworksPath, (app / "Contents/Frameworks").string());
  }
}

TEST(Bundle, AnythingElseIsABareExecutable) {
  // The first path lacks Contents, the second has no .app folder, the third has neither. The
  // bundle's paths then all become the executable's folder, e.g. /opt/tools for /opt/tools/run.
  for (const char* exe : {"/opt/tools/X.app/Linux/X", "/opt/X/Contents/Linux/X", "/opt/tools/run"}) {
    velmora::platform::MainBundle b = velmora::platform::describeBundleOfExecutable(exe);
    const std::string folder = fs::path(exe).parent_path().string();
    EXPECT_FALSE(b.isBundle) << exe;
    EXPECT_EQ(b.bundlePath, folder);
    EXPECT_EQ(b.resourcesPath, folder);
    EXPECT_EQ(b.builtInPlugInsPath, folder);
    EXPECT_EQ(b.frameworksPath, folder);
    EXPECT_EQ(b.identifier, "");
    EXPECT_EQ(b.executableName, fs::path(exe).filename().string());
    EXPECT_EQ(b.name, b.executableName);
  }
}

TEST(Bundle, TestBinaryIsItsOwnMainBundle) {
  const velmora::platform::MainBundle& b = velmora::platform::mainBundle();
  EXPECT_FALSE(b.isBundle);
  EXPECT_EQ(b.identifier, "");
  // equivalent compares the files themselves, so a different spelling of the path still passes.
  EXPECT_TRUE(fs::equivalent(b.executablePath, fs::read_symlink("/proc/self/exe")));
  EXPECT_TRUE(fs::equivalent(b.bundlePath, VELMORA_TEST_BINARY_DIR));
  EXPECT_EQ(velmora::platform::mainBundleIdentifierOrExecutableName(), "platform_test");
  EXPECT_EQ(velmora::platform::localApplicationsDirectory(), b.bundlePath);
  EXPECT_EQ(
      velmora::platform::imagePathContaining(reinterpret_cast<const void*>(&velmora::platform::mainBundle)),
      b.executablePath);
}

TEST(Bundle, LoadRefusesRelativeAndReportsMissing) {
  // One object takes the failed loads in turn, so the last checks also show that none of them left
  // it loaded.
  velmora::platform::Bundle bundle;
  EXPECT_FALSE(bundle.load("fixtures/platformFixture.plugin"));
  EXPECT_NE(bundle.error().find("relative"), std::string::npos) << bundle.error();
  EXPECT_FALSE(bundle.load(""));
  EXPECT_NE(bundle.error(), "");
  const std::string missing = (velmora::test::currentTestRoot() / "none.plugin").string();
  EXPECT_FALSE(bundle.load(missing));
  EXPECT_NE(bundle.error().find(missing), std::string::npos) << bundle.error();

  const fs::path notElf = velmora::test::currentTestRoot() / "text.plugin";
  velmora::test::writeFile(notElf, "not a shared object");
  EXPECT_FALSE(bundle.load(notElf.string()));
  EXPECT_NE(bundle.error(), "");
  EXPECT_FALSE(bundle.load(velmora::test::currentTestRoot().string()));  // a folder
  EXPECT_FALSE(bundle.loaded());
  EXPECT_EQ(bundle.symbol("velmoraFixtureAnswer"), nullptr);
}

// A binding table as the records headers give them.
struct FixtureBinding {
  int (*velmoraFixtureAnswer)() = nullptr;
  int (*velmoraFixtureHidden)() = nullptr;
  // visit gets each pointer as an lvalue with its export name, so a binder can fill the table's
  // own fields.
  template <class Visit>
  void forEachExport(Visit&& visit) {
    visit(velmoraFixtureAnswer, "velmoraFixtureAnswer");
    visit(velmoraFixtureHidden, "velmoraFixtureHidden");
  }
};

TEST(Bundle, LoadsFixtureAndFindsItsImage) {
  // Declared outside the block so it outlives both bundles and can be called after they are gone.
  int (*answer)() = nullptr;
  {
    velmora::platform::Bundle bundle(kFixture);
    ASSERT_TRUE(bundle.loaded()) << bundle.error();
    answer = bundle.bind<int (*)()>("velmoraFixtureAnswer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(bundle.symbol("velmoraFixtureHidden"), nullptr);
    EXPECT_EQ(bundle.error(), "missing export velmoraFixtureHidden in " + kFixture);
    // Starts non-null, so the null below proves that a failed bind clears the pointer.
    int (*none)() = answer;
    EXPECT_FALSE(bundle.bind(none, "noSuchName"));
    EXPECT_EQ(none, nullptr);

    // A binding table binds all of its names or none.
    FixtureBinding table;
    // The first name resolves and the second does not; velmoraFixtureAnswer must still end up
    // null.
    EXPECT_FALSE(bundle.bindAll(table));
    EXPECT_EQ(table.velmoraFixtureAnswer, nullptr);
    EXPECT_EQ(bundle.error(), "missing export velmoraFixtureHidden in " + kFixture);

    const std::string image = velmora::platform::imagePathContaining(reinterpret_cast<const void*>(answer));
    EXPECT_TRUE(fs::equivalent(image, kFixture)) << image;
    // The move takes the library along: afterwards only moved is loaded, still under the same
    // path.
    velmora::platform::Bundle moved = std::move(bundle);
    EXPECT_FALSE(bundle.loaded());  // NOLINT(bugprone-use-after-move): the moved-from state is checked
    EXPECT_TRUE(moved.loaded());
    EXPECT_EQ(moved.path(), kFixture);
  }
  EXPECT_EQ(answer(), 42);  // RTLD_NODELETE keeps the code mapped
  EXPECT_EQ(velmora::platform::imagePathContaining(nullptr), "");
}

}  // namespace velmora::platform::test
