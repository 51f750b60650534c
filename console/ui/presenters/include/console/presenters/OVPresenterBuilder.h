#pragma once
// Creates and owns the console's models, the one connection controller of the process, the
// administration-utility binding and the main presenter, each at most once.
#include <cstdint>
#include <functional>
#include <memory>

#include "Logger/LogEntry.h"
#include "console/presenters/OVAdmUtilLibBinding.h"

class CAppSpec;
class CCalibTabInfoMngModel;
class CConnectionController;
class CMngPrinterListModel;
class CPrinterStatusTabInfoMngModel;
class ICalibTabPrinterList;

namespace velmora::console {

class OVMainPresenter;

class CAppRunTimeInfo;

// Everything the main presenter is made over.
struct OVMainPresenterParts {
  CMngPrinterListModel* printerListModel = nullptr;
  CPrinterStatusTabInfoMngModel* printerStatusTabInfoMngModel = nullptr;
  CCalibTabInfoMngModel* calibTabInfoMngModel = nullptr;
  CAppSpec* appSpec = nullptr;
  OVAdmUtilLibBinding* admUtilLib = nullptr;
  CConnectionController* connectionController = nullptr;
  const LoggingInfo* loggingInfo = nullptr;
  CAppRunTimeInfo* appRunTimeInfo = nullptr;
};

struct OVBuilderFactories {
  // Called once with the main presenter, before the shell drives it: where the application puts in
  // what it opens (its windows, the consent dialog).
  std::function<void(OVMainPresenter&, const OVMainPresenterParts&)> mainPresenterMade;
};

class OVPresenterBuilder {
 public:
  // The build fails at its last step when the main presenter cannot be made (without run-time
  // information).
  explicit OVPresenterBuilder(OVBuilderFactories factories = {});
  ~OVPresenterBuilder();
  OVPresenterBuilder(const OVPresenterBuilder&) = delete;
  OVPresenterBuilder& operator=(const OVPresenterBuilder&) = delete;

  // The ten steps; at the first failure logs its line and answers false, keeping what it made.
  bool buildWithAppSpec(CAppSpec* appSpec, const LoggingInfo* loggingInfo, CAppRunTimeInfo* runTimeInfo);

  OVAdmUtilLibBinding* admUtilLib() const { return mAdmUtilLib.get(); }
  CMngPrinterListModel* mngPrinterListModel() const { return mMngPrinterListModel.get(); }
  CPrinterStatusTabInfoMngModel* printerStatusTabInfoMngModel() const {
    return mPrinterStatusTabInfoMngModel.get();
  }
  CCalibTabInfoMngModel* calibTabInfoMngModel() const { return mCalibTabInfoMngModel.get(); }
  CConnectionController* connectionController() const { return mConController.get(); }
  OVMainPresenter* mainPresenter() const { return mMainPresenter.get(); }
  uint32_t retryCount() const { return mRetryCount; }
  uint32_t retryInterval() const { return mRetryInterval; }
  uint32_t threadTimeout() const { return mThreadTimeout; }
  // The line the failed build logged; empty when it went through.
  const std::string& failure() const { return mFailure; }

  // The creation steps: each answers the existing object when it was already made.
  CConnectionController* createConnectionControllerWithLoggingInfo(const LoggingInfo* loggingInfo);
  CMngPrinterListModel* createMngPrinterListModel();
  CPrinterStatusTabInfoMngModel* createPrinterStatusTabInfoMngModel(CMngPrinterListModel* listModel,
                                                                    CConnectionController* controller,
                                                                    const LoggingInfo* loggingInfo,
                                                                    const std::string& communEnvPath);
  CCalibTabInfoMngModel* createCalibTabInfoMngModelWithPrinterListModel(CMngPrinterListModel* listModel);
  OVAdmUtilLibBinding* createAdmUtilLibWithAppSpec(CAppSpec* appSpec);

 private:
  std::unique_ptr<OVMainPresenter> makeMainPresenter(const OVMainPresenterParts& parts) const;

  OVBuilderFactories mFactories;
  uint32_t mRetryCount = 0;
  uint32_t mRetryInterval = 0;
  uint32_t mThreadTimeout = 0;
  std::string mFailure;
  // Released in reverse: the presenter first, then the models, the controller they use, the binding.
  std::unique_ptr<OVAdmUtilLibBinding> mAdmUtilLib;
  std::unique_ptr<CConnectionController> mConController;
  std::unique_ptr<CMngPrinterListModel> mMngPrinterListModel;
  std::unique_ptr<CPrinterStatusTabInfoMngModel> mPrinterStatusTabInfoMngModel;
  std::unique_ptr<ICalibTabPrinterList> mCalibTabPrinters;
  std::unique_ptr<CCalibTabInfoMngModel> mCalibTabInfoMngModel;
  std::unique_ptr<OVMainPresenter> mMainPresenter;
};

}  // namespace velmora::console
