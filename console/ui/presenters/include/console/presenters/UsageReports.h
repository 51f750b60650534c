#pragma once
// The usage reports the application makes itself: to the analytics facade the managed-printer
// count at launch, the settings event at shut-down and the online-help event; to the usage-counter
// front the status-list columns and the first five printer models at shut-down.

#include <string>
#include <vector>

#include "GAManagementLib/GaManagementLib.h"

class CMngPrinterListModel;

namespace velmora::console {

class CAppRunTimeInfo;

// One counter report and what the front answered.
struct AlmReport {
  std::string counter;
  std::string value;
  int result = 0;
};

class CUsageReports {
 public:
  // Either may be null; the reports then log why and send what the rules say.
  CUsageReports(const CMngPrinterListModel* printerListModel, const CAppRunTimeInfo* runTimeInfo)
      : m_pPrinterListModel(printerListModel), m_pRunTimeInfo(runTimeInfo) {}

  // "printer_registration": the number of managed printers. Nothing without a model.
  void setUserProperties() const;
  // "AppSetting" with "PrinterCount" and one "ON"/"OFF" per reported status-list column.
  void sendEventAppSetting() const;
  // "Help1Count" with "Guide" = "HelpGuideScreen".
  void sendEventHelp1Count() const;
  // The parameters sendEventAppSetting sends.
  GAEventParams AppSettingParams() const;

  // "MainColumn..." = "ON"/"OFF" for each reported column, in display order.
  std::vector<AlmReport> AlmStatusTabDisp() const;
  // "ModelName1" to "ModelName5": the models of the first five managed printers, else empty.
  std::vector<AlmReport> almPrinterModel() const;

 private:
  const CMngPrinterListModel* m_pPrinterListModel;
  const CAppRunTimeInfo* m_pRunTimeInfo;
};

}  // namespace velmora::console
