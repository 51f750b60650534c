/*
 * Reports the printer list and the status column settings as analytics events and as usage
 * counters. The kColumns table joins a column id to its event parameter and its counter name, so
 * both kinds of report share one list of columns. The list model and the run-time info may each be
 * null, and a method checks the one it reads. Counter reports return what was sent together with
 * the result code of each SetString call.
 */
#include "console/presenters/UsageReports.h"

#include <set>

#include "AlmCounter/AlmAdmin.h"
#include "Logger/LogEntry.h"
#include "MngPrinterListModel/MngPrinterListModel.h"
#include "console/presenters/AppRunTimeInfo.h"

namespace velmora::console {

namespace {

// A row with a null counter would still appear in the event but be left out of the counters.
struct ColumnName {
  const char* id;
  GA_EVENT_PARAM_TAG parameter;
  const char* counter;  // null: not a usage counter
};

// The status-list columns the analytics event and the usage counters report.
const ColumnName kColumns[] = {
    {"port", GA_PARAM_PRINTER_TAB_CONNECTION, "MainColumnConnection"},
    {"occurredNum", GA_PARAM_PRINTER_TAB_WRN_ERR_COUNT, "MainColumnWarningErrorCount"},
    {"status", GA_PARAM_PRINTER_TAB_STATUS, "MainColumnPrinterStatus"},
    {"productName", GA_PARAM_PRINTER_TAB_PRODUCT_NAME, "MainColumnProductName"},
    {"deviceLocation", GA_PARAM_PRINTER_TAB_LOCATION, "MainColumnInstallationLocation"},
    {"firmVersion", GA_PARAM_PRINTER_TAB_FIRMWARE_VERSION, "MainColumnFirmwareVersion"},
    {"serialNumber", GA_PARAM_PRINTER_TAB_SERIAL_NUMBER, "MainColumnSerialNumber"},
};
// Kept outside kColumns because this column has a usage counter but no event parameter.
constexpr char kMailNotifyId[] = "mailNotify";
constexpr char kMailNotifyCounter[] = "MainColumnEmailNotification";
constexpr int kReportedModels = 5;

const char* onOff(bool shown) { return shown ? "ON" : "OFF"; }

}  // namespace

// Sends nothing without a list, whereas AppSettingParams reports a count of 0 in that case.
void CUsageReports::setUserProperties() const {
  const CPrinterList* list = m_pPrinterListModel ? m_pPrinterListModel->GetCurrentPrinterList() : nullptr;
  if (!list) {
    VELMORA_APPLOG_E(0, "printer list model is invalid.");
    return;
  }
  GaManagementLib::getInstance()->SetUserProperties(
      GAUserProperties{{"printer_registration", std::to_string(list->GetListSize())}});
}

// Without run-time info every column is UNKNOWN, so the event still carries all its column
// parameters. With it, a column absent from the item list gets no parameter at all.
GAEventParams CUsageReports::AppSettingParams() const {
  GAEventParams parameters;
  const CPrinterList* list = m_pPrinterListModel ? m_pPrinterListModel->GetCurrentPrinterList() : nullptr;
  if (list) {
    parameters[GA_PARAM_PRINTER_COUNT] = std::to_string(list->GetListSize());
  } else {
    VELMORA_APPLOG_E(0, "printer list model is invalid.");
    parameters[GA_PARAM_PRINTER_COUNT] = "0";
  }
  if (!m_pRunTimeInfo) {
    VELMORA_APPLOG_E(0, "Failed to GA4 status tab disp setting.(m_pRunTimeInfo is NULL.)");
    for (const ColumnName& column : kColumns) parameters[column.parameter] = "UNKNOWN";
    return parameters;
  }
  // Since emplace does not overwrite, a list holding port as shown and later port as hidden
  // reports ON.
  for (const _tagPrinterStatusDispItem& item : m_pRunTimeInfo->GetPrinterStatusDispItems())
    for (const ColumnName& column : kColumns)
      if (item.id == column.id)
        parameters.emplace(column.parameter, onOff(item.display));  // first one counts
  return parameters;
}

void CUsageReports::sendEventAppSetting() const {
  GaManagementLib::getInstance()->SendEvent(GA_EVENT_APP_SETTING, AppSettingParams());
}

void CUsageReports::sendEventHelp1Count() const {
  GaManagementLib::getInstance()->SendEvent(GA_EVENT_HELP1_COUNT,
                                            GAEventParams{{GA_PARAM_GUIDE, "HelpGuideScreen"}});
}

// Sends one counter for each item whose id is known and skips the others. An id listed twice is
// sent twice in list order, unlike in the event, where the first one is kept.
std::vector<AlmReport> CUsageReports::AlmStatusTabDisp() const {
  std::vector<AlmReport> reports;
  if (!m_pRunTimeInfo) {
    VELMORA_APPLOG_E(0, "Failed to ALM status tab disp setting.(m_pRunTimeInfo is NULL.)");
    return reports;
  }
  CAlmAdmin* front = CAlmAdmin::GetInstance();
  for (const _tagPrinterStatusDispItem& item : m_pRunTimeInfo->GetPrinterStatusDispItems()) {
    const char* counter = item.id == kMailNotifyId ? kMailNotifyCounter : nullptr;
    for (const ColumnName& column : kColumns)
      if (item.id == column.id) counter = column.counter;
    if (!counter) continue;
    const char* value = onOff(item.display);
    reports.push_back({counter, value, front->SetString(counter, value)});
  }
  return reports;
}

// Sends five counters, ModelName1 to ModelName5, whatever the length of the list. With two
// printers, the last three are sent with an empty value. The numbers follow the order of
// GetPrinterIds.
std::vector<AlmReport> CUsageReports::almPrinterModel() const {
  std::vector<AlmReport> reports;
  const CPrinterList* list = m_pPrinterListModel ? m_pPrinterListModel->GetCurrentPrinterList() : nullptr;
  if (!list) {
    VELMORA_APPLOG_E(0, "printer list model is invalid.");
    return reports;
  }
  const std::vector<uint32_t> ids = list->GetPrinterIds();
  CAlmAdmin* front = CAlmAdmin::GetInstance();
  for (int i = 1; i <= kReportedModels; ++i) {
    std::string model;
    // Counter numbers start at 1 and the ids at index 0, so ModelName1 reads ids[0]. A printer
    // that cannot be read is logged and sent as an empty name, which keeps the later numbers in
    // place.
    if (static_cast<size_t>(i) <= ids.size()) {
      CBasePrinterInfo printer;
      if (list->GetPrinterInfo(ids[i - 1], printer))
        model = printer.ModelName();
      else
        VELMORA_APPLOG_E(0, "failed to get printer infomation. id[%u]", ids[i - 1]);
    }
    const std::string counter = "ModelName" + std::to_string(i);
    reports.push_back({counter, model, front->SetString(counter.c_str(), model.c_str())});
  }
  return reports;
}

}  // namespace velmora::console
