// The application's own usage reports: which columns and models they report, and what they do
// without a model or run-time information.
#include <gtest/gtest.h>

#include "Logger/test_logger.h"
#include "MngPrinterListModel/MngPrinterListModel.h"
#include "console/presenters/AppRunTimeInfo.h"
#include "console/presenters/UsageReports.h"

namespace velmora::console::test {

namespace {

// The order decides the column's place, not its position in the list handed over.
_tagPrinterStatusDispItem item(uint32_t order, const std::string& id, bool display) {
  _tagPrinterStatusDispItem i;
  i.order = order;
  i.id = id;
  i.display = display;
  return i;
}

CAppRunTimeInfo columns(std::vector<_tagPrinterStatusDispItem> items) {
  CAppRunTimeInfo info;
  info.SetPrinterStatusDispItems(items);
  return info;
}

// Replaces the model's list in one step, with one printer for each name. The function returns void
// because ASSERT_TRUE needs that; a failure leaves this helper before the model is changed but
// does not stop the calling test.
void addPrinters(CMngPrinterListModel& model, const std::vector<std::string>& models) {
  CPrinterList list;
  for (const std::string& name : models) {
    CBasePrinterInfo printer;
    printer.SetModelName(name);
    ASSERT_TRUE(list.Add(printer));
  }
  model.ChangeCurrentPrinterList(list);
}

TEST(UsageReports, TheSettingsEventReportsTheKnownColumnsByTheFirstItemOfEachId) {
  CMngPrinterListModel model{nullptr};
  addPrinters(model, {"SC-A", "SC-B"});
  // Given out of order: the run-time information sorts them by order.
  const CAppRunTimeInfo info = columns(
      {item(3, "status", true), item(1, "port", false), item(2, "mailNotify", true), item(4, "icon", true),
       item(5, "serialNumber", true), item(6, "port", true), item(7, "firmVersion", false)});
  // Sorted by order, "port" comes first with display off and again sixth with display on; the
  // first one counts, hence OFF. "mailNotify" and "icon" have no parameter in this event, and
  // columns that are not among the items are left out rather than reported as OFF.
  const GAEventParams expected = {
      {GA_PARAM_PRINTER_COUNT, "2"},
      {GA_PARAM_PRINTER_TAB_CONNECTION, "OFF"},
      {GA_PARAM_PRINTER_TAB_STATUS, "ON"},
      {GA_PARAM_PRINTER_TAB_FIRMWARE_VERSION, "OFF"},
      {GA_PARAM_PRINTER_TAB_SERIAL_NUMBER, "ON"},
  };
  EXPECT_EQ(CUsageReports(&model, &info).AppSettingParams(), expected);
}

// Missing run-time information is told apart from missing columns: all seven column parameters are
// present as UNKNOWN, and with the printer count of "0" that makes eight.
TEST(UsageReports, WithoutModelAndRunTimeInformationTheSettingsEventSaysSo) {
  // Created before the reports run, so that their messages are captured.
  velmora::logger::test::ScopedTestLogger logger;
  const GAEventParams parameters = CUsageReports(nullptr, nullptr).AppSettingParams();
  EXPECT_EQ(parameters.at(GA_PARAM_PRINTER_COUNT), "0");
  ASSERT_EQ(parameters.size(), 8u);
  for (GA_EVENT_PARAM_TAG tag :
       {GA_PARAM_PRINTER_TAB_CONNECTION, GA_PARAM_PRINTER_TAB_WRN_ERR_COUNT, GA_PARAM_PRINTER_TAB_STATUS,
        GA_PARAM_PRINTER_TAB_PRODUCT_NAME, GA_PARAM_PRINTER_TAB_LOCATION,
        GA_PARAM_PRINTER_TAB_FIRMWARE_VERSION, GA_PARAM_PRINTER_TAB_SERIAL_NUMBER})
    EXPECT_EQ(parameters.at(tag), "UNKNOWN") << GA_Event_Param_Name[tag];
  EXPECT_TRUE(logger.logged("printer list model is invalid."));
  EXPECT_TRUE(logger.logged("Failed to GA4 status tab disp setting.(m_pRunTimeInfo is NULL.)"));
}

// The number of counters is fixed at five. Three printers fill ModelName1 to ModelName3 in list
// order, and the remaining two are still reported, with an empty value. The run-time information
// may be null, as this report does not need it.
TEST(UsageReports, FiveModelCountersWhateverTheNumberOfPrinters) {
  CMngPrinterListModel model{nullptr};
  addPrinters(model, {"SC-T1", "SC-T2", "SC-T3"});
  const std::vector<AlmReport> reports = CUsageReports(&model, nullptr).almPrinterModel();
  const std::vector<std::pair<std::string, std::string>> expected = {{"ModelName1", "SC-T1"},
                                                                     {"ModelName2", "SC-T2"},
                                                                     {"ModelName3", "SC-T3"},
                                                                     {"ModelName4", ""},
                                                                     {"ModelName5", ""}};
  ASSERT_EQ(reports.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(reports[i].counter, expected[i].first);
    EXPECT_EQ(reports[i].value, expected[i].second);
    EXPECT_EQ(reports[i].result, -1);  // the front is never bound
  }
}

// Sorted by order the items are icon, occurredNum, mailNotify, deviceLocation and printerName. The
// icon and the printer name have no counter, which leaves three reports. The mail column is
// counted here although the settings event leaves it out. The printer model may be null.
TEST(UsageReports, ColumnCountersIncludeTheMailColumnInDisplayOrder) {
  const CAppRunTimeInfo info =
      columns({item(2, "mailNotify", false), item(0, "icon", true), item(1, "occurredNum", true),
               item(3, "deviceLocation", true), item(4, "printerName", true)});
  const std::vector<AlmReport> reports = CUsageReports(nullptr, &info).AlmStatusTabDisp();
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].counter, "MainColumnWarningErrorCount");
  EXPECT_EQ(reports[0].value, "ON");
  EXPECT_EQ(reports[1].counter, "MainColumnEmailNotification");
  EXPECT_EQ(reports[1].value, "OFF");
  EXPECT_EQ(reports[2].counter, "MainColumnInstallationLocation");
  for (const AlmReport& report : reports) EXPECT_EQ(report.result, -1);
}

// Unlike the settings event, which fills in "0" and UNKNOWN, these two return an empty list when
// their source is null. The log message is then the one trace of the missing source, so both
// messages are checked.
TEST(UsageReports, CounterReportsWithoutTheirSourceLogAndReportNothing) {
  velmora::logger::test::ScopedTestLogger logger;
  EXPECT_TRUE(CUsageReports(nullptr, nullptr).AlmStatusTabDisp().empty());
  EXPECT_TRUE(CUsageReports(nullptr, nullptr).almPrinterModel().empty());
  EXPECT_TRUE(logger.logged("Failed to ALM status tab disp setting.(m_pRunTimeInfo is NULL.)"));
  EXPECT_TRUE(logger.logged("printer list model is invalid."));
}

}  // namespace

}  // namespace velmora::console::test
