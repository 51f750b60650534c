/*
 * Builds the console's long-lived objects and owns them: the connection controller, the printer
 * list model, the two tab models, the administration library binding and finally the main
 * presenter. buildWithAppSpec makes them in the order in which they depend on each other and stops
 * at the first failure, whose text it keeps in mFailure. The create methods return an object they
 * already hold, so building again goes on with the parts that exist. The parts refer to each other
 * through plain pointers and references, so none may be used after the builder is gone.
 */
#include "console/presenters/OVPresenterBuilder.h"

#include <new>

#include "AppSpec/AppSpec.h"
#include "CalibTabInfoMngModel/CalibTabInfoMngModel.h"
#include "CommonUtil/CommonUtil.h"
#include "MngPrinterListModel/MngPrinterListModel.h"
#include "PrinterDeviceAccess/ConnectionController.h"
#include "PrinterStatusTabInfoMngModel/PrinterStatusTabInfoMngModel.h"
#include "console/presenters/AppRunTimeInfo.h"
#include "console/presenters/OVCalibTabPrinterList.h"
#include "console/presenters/OVMainPresenter.h"

namespace velmora::console {

namespace {

// A setting that cannot be read as a decimal number is logged and replaced, so a bad value does
// not stop the build. The text "5" gives 5; unreadable text for the thread timeout gives 900.
uint32_t decimalSetting(const std::string& text, uint32_t fallback, const LoggingInfo* info) {
  uint32_t value = 0;
  if (CommonUtil::string10_to_uint32(text.c_str(), &value)) return value;
  VELMORA_LOG_WITH(info, velmora::logger::kError, 0, "CommonUtil::string10_to_uint32() failed.");
  return fallback;
}

}  // namespace

OVPresenterBuilder::OVPresenterBuilder(OVBuilderFactories factories) : mFactories(std::move(factories)) {}

// Users before what they use: the presenter holds every model, the models hold the controller.
// Released the other way round a model's workers, still ending, could reach a freed controller.
OVPresenterBuilder::~OVPresenterBuilder() {
  // Written out so that the order does not depend on how the members are declared. The calibration
  // model goes before mCalibTabPrinters, from which it was constructed.
  mMainPresenter.reset();
  mCalibTabInfoMngModel.reset();
  mCalibTabPrinters.reset();
  mPrinterStatusTabInfoMngModel.reset();
  mMngPrinterListModel.reset();
  mConController.reset();
  mAdmUtilLib.reset();
}

bool OVPresenterBuilder::buildWithAppSpec(CAppSpec* appSpec, const LoggingInfo* loggingInfo,
                                          CAppRunTimeInfo* runTimeInfo) {
  // Cleared so that a build that succeeds does not keep the text of an earlier failure.
  mFailure.clear();
  // Logs the text, keeps it and returns false, so that a failing step can end the build in one
  // statement.
  const auto fail = [this, loggingInfo](const char* line) {
    VELMORA_LOG_WITH(loggingInfo, velmora::logger::kError, 0, "%s", line);
    mFailure = line;
    return false;
  };
  // Tested first because the settings below are read through this pointer.
  if (!appSpec) return fail("CreateConnectionController() failed.");
  // The three values are read before any model is made, because the list model and the status
  // model take them over below.
  mRetryCount = decimalSetting(appSpec->ComErrorRetryCount(), 3, loggingInfo);
  mRetryInterval = decimalSetting(appSpec->ComErrorRetryInterval(), 3, loggingInfo);
  mThreadTimeout = decimalSetting(appSpec->TimeoutWaitMultiPrinterInfo(), 900, loggingInfo);

  CConnectionController* controller = createConnectionControllerWithLoggingInfo(loggingInfo);
  if (!controller) return fail("CreateConnectionController() failed.");

  CMngPrinterListModel* listModel = createMngPrinterListModel();
  if (!listModel) return fail("CreateMngPrinterListModel() failed.");
  listModel->SetRetryInfo(mRetryCount, mRetryInterval);
  listModel->SetThreadTimeout(mThreadTimeout);

  if (!createPrinterStatusTabInfoMngModel(listModel, controller, loggingInfo, appSpec->CommonEnvPath()))
    return fail("CreatePrinterStatusTabInfoMngModel() failed.");
  if (!createCalibTabInfoMngModelWithPrinterListModel(listModel))
    return fail("CreateCalibTabInfoMngModel() failed.");
  if (!createAdmUtilLibWithAppSpec(appSpec)) return fail("CreateAdmUtilLib() failed.");

  // The parts are plain pointers to objects the builder goes on owning; a presenter that exists
  // already is kept and not wired again.
  if (!mMainPresenter) {
    OVMainPresenterParts parts;
    parts.printerListModel = listModel;
    parts.printerStatusTabInfoMngModel = mPrinterStatusTabInfoMngModel.get();
    parts.calibTabInfoMngModel = mCalibTabInfoMngModel.get();
    parts.appSpec = appSpec;
    parts.admUtilLib = mAdmUtilLib.get();
    parts.connectionController = controller;
    parts.loggingInfo = loggingInfo;
    parts.appRunTimeInfo = runTimeInfo;
    mMainPresenter = makeMainPresenter(parts);
  }
  if (!mMainPresenter) return fail("CreateMainPresenter() failed.");
  return true;
}

// The main presenter opens the online manual through the administration utility's binding.
std::unique_ptr<OVMainPresenter> OVPresenterBuilder::makeMainPresenter(
    const OVMainPresenterParts& parts) const {
  std::unique_ptr<OVMainPresenter> presenter = OVMainPresenter::create(
      parts.printerListModel, parts.printerStatusTabInfoMngModel, parts.calibTabInfoMngModel, parts.appSpec,
      parts.connectionController, parts.loggingInfo, parts.appRunTimeInfo);
  if (!presenter) return nullptr;
  // The starter comes from the library binding, so the binding has to be initialised by now. The
  // destructor releases it after the presenter.
  presenter->setWebManualStarter(parts.admUtilLib->lib().m_pStartWebManual);
  // The hook sees the presenter with its manual starter in place, but before the builder has
  // stored it.
  if (mFactories.mainPresenterMade) mFactories.mainPresenterMade(*presenter, parts);
  return presenter;
}

CConnectionController* OVPresenterBuilder::createConnectionControllerWithLoggingInfo(
    const LoggingInfo* loggingInfo) {
  // With nothrow a failed allocation gives a null pointer, which the build reports as a failed
  // step.
  if (!mConController) mConController.reset(new (std::nothrow) CConnectionController(loggingInfo));
  return mConController.get();
}

CMngPrinterListModel* OVPresenterBuilder::createMngPrinterListModel() {
  // Takes mConController as it is at this moment, so the controller has to be created first.
  if (!mMngPrinterListModel)
    mMngPrinterListModel.reset(new (std::nothrow) CMngPrinterListModel(mConController.get()));
  return mMngPrinterListModel.get();
}

CPrinterStatusTabInfoMngModel* OVPresenterBuilder::createPrinterStatusTabInfoMngModel(
    CMngPrinterListModel* listModel, CConnectionController* controller, const LoggingInfo* loggingInfo,
    const std::string& communEnvPath) {
  // An existing model is returned as it is, without a second Initialize.
  if (mPrinterStatusTabInfoMngModel) return mPrinterStatusTabInfoMngModel.get();
  mPrinterStatusTabInfoMngModel.reset(new (std::nothrow)
                                          CPrinterStatusTabInfoMngModel(listModel, controller, loggingInfo));
  if (!mPrinterStatusTabInfoMngModel) return nullptr;
  // Kept even when its resources failed: the tab then shows no texts, but the console runs.
  if (!mPrinterStatusTabInfoMngModel->Initialize(nullptr, mRetryCount, mRetryInterval, mThreadTimeout,
                                                 communEnvPath.c_str()))
    VELMORA_LOG_WITH(loggingInfo, velmora::logger::kError, 0, "Initialize() failed.");
  return mPrinterStatusTabInfoMngModel.get();
}

CCalibTabInfoMngModel* OVPresenterBuilder::createCalibTabInfoMngModelWithPrinterListModel(
    CMngPrinterListModel* listModel) {
  if (mCalibTabInfoMngModel) return mCalibTabInfoMngModel.get();
  if (!listModel) return nullptr;
  // The adapter over the list model is made first and owned here, because the calibration model is
  // constructed from it.
  mCalibTabPrinters = std::make_unique<OVCalibTabPrinterList>(*listModel);
  mCalibTabInfoMngModel = std::make_unique<CCalibTabInfoMngModel>(*mCalibTabPrinters);
  return mCalibTabInfoMngModel.get();
}

OVAdmUtilLibBinding* OVPresenterBuilder::createAdmUtilLibWithAppSpec(CAppSpec* appSpec) {
  if (mAdmUtilLib) return mAdmUtilLib.get();
  auto binding = std::make_unique<OVAdmUtilLibBinding>();
  // The binding becomes a member only after Initialize has succeeded. A failed one is destroyed on
  // return, so a later build starts with a new one.
  if (!binding->Initialize(appSpec ? appSpec->RegistryAppPath() : std::string())) {
    VELMORA_APPLOG_E(0, "Failed to Initialize of CAdmUtilLib.");
    return nullptr;
  }
  mAdmUtilLib = std::move(binding);
  return mAdmUtilLib.get();
}

}  // namespace velmora::console
