/*
 * Loads the master printer list into the model and, on closing, stores the settings and the
 * visibility of the two bars. Steps whose parts are null are skipped.
 */
#include "presenters/OVShellPlaceholders.h"

#include "AppSpec/AppSpec.h"
#include "CommonUtil/CommonUtil.h"
#include "MngPrinterListModel/MngPrinterListModel.h"
#include "presenters/AppRunTimeInfo.h"

void OVPlaceholderMainPresenter::setupPrinterList() {
  CMngPrinterListModel* model = mParts.printerListModel;
  CAppSpec* spec = mParts.appSpec;
  if (!model || !spec) return;
  model->SetMasterPrinterListFile(
      velmora::commonutil::joinPath(spec->MngPrinterPath(), spec->MngPrinterName()));
  const int result = model->LoadPrinterList();
  // Results 5 and 7 pass without a log entry. Other non-zero results are logged, yet the merge
  // below still runs.
  if (result != 0 && result != 5 && result != 7) VELMORA_APPLOG_E(result, "LoadPrinterList() failed.");
  model->MergeLastSelectedMedia(spec->PrinterSelectedMediaList());
}

// Returns true even when nothing could be stored, so closing is not held back here.
bool OVPlaceholderMainPresenter::closeApp(bool, bool visibleToolBar, bool visibleStatusBar) {
  if (mParts.appSpec && mParts.appRunTimeInfo)
    mParts.appSpec->SaveAppSetting(false, 0, mParts.appSpec->PrinterSelectedMediaList(),
                                   mParts.appRunTimeInfo->GetPrinterStatusDispItems());
  if (mParts.usageCounter) {
    mParts.usageCounter->SetString("StatusBarDisplay", visibleStatusBar ? "ON" : "OFF");
    mParts.usageCounter->SetString("ToolBarDisplay", visibleToolBar ? "ON" : "OFF");
  }
  return true;
}
