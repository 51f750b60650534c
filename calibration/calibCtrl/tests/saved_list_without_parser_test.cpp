// The saved job list when the XML parser plug-in cannot be loaded: a sound list must survive.

#include <gtest/gtest.h>
#include <test_env.h>

#include <filesystem>

#include "calibCtrl/calibration_data_converter.h"
#include "calibCtrl/xmlpxd_proxy.h"

namespace velmora::calibctrl::test {
namespace {

namespace fs = std::filesystem;

TEST(SavedListWithoutParser, ASoundListIsNeitherKeptAsideNorReplaced) {
  // Fatal on purpose: with a parser loaded, the list below would be read normally and the failed
  // load would go untested.
  ASSERT_FALSE(CApiXmlpxdProxy::sharedXmlpxdProxy()->isInitialized()) << "no parser beside this binary";
  const fs::path path = velmora::test::currentTestRoot() / "monitor_printer_list.xml";
  const std::string sound =
      "<monitorprinter><monitor><name>kept</name><status>4</status></monitor></monitorprinter>\n";
  velmora::test::writeFile(path, sound);
  SavedCalibrationList list(path.string());
  EXPECT_TRUE(list.load().empty());
  // Depends on the load() just before it on the same object, whose failure is what blocks saving.
  EXPECT_FALSE(list.save({})) << "the current (empty) list must not replace the sound one";
  EXPECT_EQ(velmora::test::readFile(path), sound);
  EXPECT_FALSE(fs::exists(path.string() + ".bad"));
  // With no file there is nothing to parse, so the next load succeeds even without a parser. Both
  // loads return an empty list; only save() tells them apart.
  fs::remove(path);
  EXPECT_TRUE(list.load().empty()) << "now missing: an empty list";
  EXPECT_TRUE(list.save({})) << "a later load that did not fail lifts the stop";
}

}  // namespace
}  // namespace velmora::calibctrl::test
