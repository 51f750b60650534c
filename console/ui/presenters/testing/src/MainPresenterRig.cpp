/*
 * Builds the main presenter over the rig's own models, controller and settings, handing it their
 * addresses, so make() must run before a test uses presenter.
 */
#include "console/testing/MainPresenterRig.h"

#include <gtest/gtest.h>

namespace velmora::console::testing {

void MainPresenterRig::make() {
  // The 1 overwrites a LANGUAGE already set.
  setenv("LANGUAGE", "en", 1);
  runTimeInfo.SetPrinterStatusDispItems(appSpec.GetDefaultPrinterStatusDispItems());
  statusModel.Initialize(nullptr, 0, 0, 30, "");
  listModel.SetThreadTimeout(30);
  presenter = OVMainPresenter::create(&listModel, &statusModel, calib.model.get(), &appSpec, &controller,
                                      nullptr, &runTimeInfo);
  EXPECT_NE(presenter, nullptr);
}

}  // namespace velmora::console::testing
