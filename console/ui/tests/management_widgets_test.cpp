// The printer-management windows offscreen over a real list model and the stand-in discovery
// plug-in: port order and address checks, the list windows' sorting by their headers and the
// selected printer kept, the managed list window's selection, buttons and dialogs, the register
// window's controls, keys, ticks and searches (and its close while a search runs), the selection
// window's name column, the detail setting's name limit and the search option dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CommonUtil/Localizer.h"
#include "Logger/test_logger.h"
#include "console/presenters/Localized.h"
#include "console/presenters/OVPrinterManagementPresenter.h"
#include "console/presenters/PrinterListTransfer.h"
#include "console/views/OVManagedPrinterListWindow.h"
#include "console/views/OVRegisterWindow.h"
#include "console/views/OVSelectionWindow.h"
#include "console/views/OVSettingWindow.h"
#include "console/views/SearchOptionDialog.h"
#include "platform/bundle.h"
#include "platform/fake_ui.h"
#include "platform/qt/widget_testing.h"
#include "velmora/discovery.h"

namespace velmora::console::test {
namespace {

using platform::qt::testing::child;
using platform::qt::testing::clickHeader;
using platform::qt::testing::processEvents;
using platform::qt::testing::waitFor;

// Alerts and file panels answered from a script; the rest stays Qt's.
class ScriptedServices {
 public:
  // The current services are copied and just two pointers replaced, so the others keep working.
  // The destructor puts the old set back in its body, before alerts and panels are destroyed, and
  // so the installed pointers do not outlive their objects.
  ScriptedServices() : previous_(platform::uiServices()) {
    platform::UiServices services = previous_;
    services.alerts = &alerts;
    services.filePanels = &panels;
    platform::setUiServices(services);
  }
  ~ScriptedServices() { platform::setUiServices(previous_); }
  platform::testing::RecordingAlerts alerts;
  platform::testing::FakeFilePanels panels;

 private:
  platform::UiServices previous_;
};

CBasePrinterInfo Printer(const std::string& name, const std::string& port, const std::string& type = "ipv4") {
  CBasePrinterInfo printer;
  printer.SetDisplayName(name);
  printer.SetPortName(port);
  printer.SetPortType(type);
  printer.SetMacAddress("02:00:5E:00:02:" + std::to_string(10 + port.size()));
  printer.SetSerialNo("SN-" + name);
  printer.SetCalibrationAvailable(true);
  return printer;
}

std::vector<std::string> Column(QTableWidget* table, int column) {
  std::vector<std::string> texts;
  for (int row = 0; row < table->rowCount(); ++row)
    texts.push_back(table->item(row, column)->text().toStdString());
  return texts;
}

// Gives the row only when exactly one row is selected. No selection, several ranges or a range of
// several rows all give -1, so a test comparing with a row number also proves that nothing else is
// selected.
int SelectedRow(QTableWidget* table) {
  const QList<QTableWidgetSelectionRange> ranges = table->selectedRanges();
  return ranges.size() == 1 && ranges.front().rowCount() == 1 ? ranges.front().topRow() : -1;
}

// sendEvent delivers at once and returns when the event has been handled, so both events may live
// on the stack. The release goes to the same widget even if the press, such as a Tab, has moved
// the focus on.
void Press(QWidget* widget, Qt::Key key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  QApplication::sendEvent(widget, &release);
}

TEST(PortOrder, AddressesByValueThenIpv6ThenNames) {
  struct Case {
    const char *lower, *higher;
  };
  const Case cases[] = {{"192.168.0.2", "192.168.0.10"},
                        {"10.0.0.9", "10.0.0.10"},
                        {"192.168.0.10", "fe80::1"},
                        {"255.255.255.255", "::1"},
                        {"::1", "fe80::1"},
                        {"fe80::1", "printer.local"},
                        {"fe80::2", "a"},
                        {"Printer", "printer"},
                        {"printer10", "printer9"}};
  for (const Case& c : cases) {
    // Each pair is compared in both directions, since a comparison that contradicts itself when
    // its arguments are swapped would make the sort of the tables undefined.
    EXPECT_LT(views::comparePort(c.lower, c.higher), 0) << c.lower << " < " << c.higher;
    EXPECT_GT(views::comparePort(c.higher, c.lower), 0) << c.higher << " > " << c.lower;
  }
  EXPECT_EQ(views::comparePort("10.0.0.1", "10.0.0.1"), 0);
  // Two spellings of one IPv6 address are equal, which shows that the parsed value is compared and
  // not the text.
  EXPECT_EQ(views::comparePort("fe80::1", "fe80:0::1"), 0);
}

TEST(AddressCheck, WhatEachSearchTypeAcceptsAndSends) {
  struct Case {
    int type;
    std::string typed;
    bool accepted;
    std::string sent;
  };
  const Case cases[] = {
      {1, "10.1", true, "10.0.0.1"},
      {1, "192.168.0.20", true, "192.168.0.20"},
      {1, "0x7f.1", true, "127.0.0.1"},
      {1, "10.0.0.256", false, ""},
      {1, "", false, ""},
      {1, "10.a", false, ""},
      {1, "10.0.0.1 ", true, "10.0.0.1"},
      {2, "fe80::1", true, "fe80::1"},
      {2, "::1", true, "::1"},
      {2, "10.0.0.1", false, ""},
      {0, "10.0.0.1", true, ""},
      {3, "usb1", true, ""},
      {4, "lab.local", true, ""},
  };
  for (const Case& c : cases) {
    std::string text = c.typed;
    // The text goes in as typed and, when accepted, is replaced by the address to send. A copy is
    // passed because the case itself is needed for the messages.
    EXPECT_EQ(views::validateIPAddress(text, c.type), c.accepted) << c.type << " '" << c.typed << "'";
    // What a refused text is turned into is left open, so only accepted cases are compared.
    if (c.accepted) {
      EXPECT_EQ(text, c.sent) << c.type << " '" << c.typed << "'";
    }
  }
}

// Windows are built directly on a presenter and a real model, mostly without running a dialog
// loop. The presenter refers to the model and to the windows object, so it is declared after both
// and destroyed before them.
class ManagementWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    presenter.SetWindows(&windows);
    presenter.SetDefaultsIdentifier("velmora.management.widgets");
  }
  // Replaces the managed list as a whole. The printers get their ids from 1 upwards in the order
  // given, and the tests rely on this when they compare selected ids.
  void Manage(const std::vector<CBasePrinterInfo>& printers) {
    CPrinterList list;
    for (CBasePrinterInfo printer : printers) list.Add(printer);
    model.ChangeCurrentPrinterList(list);
  }
  // Printers a search found, each named after its port.
  void Found(const std::vector<const char*>& ports) {
    // Adds to the search list without clearing it or telling a window. A register window empties
    // this list when it is constructed, so tests create the window first, then call this and then
    // ask for an update.
    for (const char* port : ports) {
      CBasePrinterInfo found = Printer(port, port);
      model.GetSearchPrinterList()->Add(found);
    }
  }
  // The stand-in plug-in's record of the last search request.
  static tagPDSearchInfo LastRequest() {
    // The plug-in is opened by its path and its record fetched through an exported function. The
    // cast has to match that function's signature, because a symbol looked up by name carries no
    // type. Without the symbol the request stays zeroed.
    platform::Bundle stub(platform::mainBundle().builtInPlugInsPath + "/" + PDISCOVERY_BUNDLE_NAME);
    auto last = reinterpret_cast<void (*)(tagPDSearchInfo*, char*)>(stub.symbol("DiscoveryStubLastRequest"));
    tagPDSearchInfo request{};
    char option[256] = {};
    if (last) last(&request, option);
    return request;
  }
  // The window's state and the presenter's callback are both asked. Only when the two have
  // finished may a test read the last request or start another search.
  bool SearchEnded(views::OVPrinterRegisterWindow& window) {
    return !window.searching() && presenter.searchCallback()->Done();
  }

  logger::test::ScopedTestLogger log;
  ScriptedServices services;
  CMngPrinterListModel model{nullptr};
  views::QtPrinterManagementWindows windows;
  OVPrinterManagementPresenter presenter{model, 1, 3000, 1};
};

TEST_F(ManagementWindows, TheListSortsByPortAndKeepsTheSelectedPrinter) {
  // Added in mixed order on purpose, so the ids are d 1, b 2, c 3 and a 4. Neither of the two
  // sorts below gives back this order.
  Manage({Printer("d", "fe80::1", "ipv6"), Printer("b", "printer.local", "bonjour"),
          Printer("c", "192.168.0.10"), Printer("a", "192.168.0.2")});
  views::OVPrinterManagementWindow window(&presenter, nullptr);
  QTableWidget* table = child<QTableWidget>(&window, "tableView");
  ASSERT_EQ(table->rowCount(), 4);
  EXPECT_FALSE(table->tabKeyNavigation()) << "Tab leaves the list";
  EXPECT_FALSE(child<QPushButton>(&window, "unregisterButton")->isEnabled());
  EXPECT_TRUE(child<QPushButton>(&window, "exportButton")->isEnabled());
  window.sortByColumn(1, true);
  EXPECT_EQ(Column(table, 1),
            (std::vector<std::string>{"192.168.0.2", "192.168.0.10", "fe80::1", "printer.local"}));
  table->selectRow(1);  // "c"
  EXPECT_TRUE(child<QPushButton>(&window, "unregisterButton")->isEnabled());
  EXPECT_TRUE(child<QPushButton>(&window, "detailSettingButton")->isEnabled());
  // By name in descending order c lands on row 1 again, but between d and b. The id 3 checked
  // below proves that it is still the printer that is selected and not merely the row.
  window.sortByColumn(0, false);
  EXPECT_EQ(Column(table, 0), (std::vector<std::string>{"d", "c", "b", "a"}));
  ASSERT_EQ(window.lastSelectedIndex(), 1);
  EXPECT_EQ(table->selectedRanges().front().topRow(), 1);
  EXPECT_EQ(presenter.workPrinterList()->GetSelectedPrinterIds(), std::vector<uint32_t>{3});
  // Row 3 now shows a, which was added last and has id 4. A selection made after a sort must be
  // translated from the row to its printer.
  table->selectRow(3);  // "a"
  EXPECT_EQ(presenter.workPrinterList()->GetSelectedPrinterIds(), std::vector<uint32_t>{4});
}

// The remarks column opens as wide as its widest remark, 276 at least, also beyond 500.
TEST_F(ManagementWindows, TheStatusColumnOpensAtItsWidestRemark) {
  Manage({});
  views::OVPrinterManagementWindow window(&presenter, nullptr);
  // The viewport has its real width only once the window is shown and laid out, and the expected
  // column width below depends on it.
  window.show();
  processEvents();
  QTableWidget* table = child<QTableWidget>(&window, "tableView");
  const QFontMetricsF metrics(table->font());
  const std::string wide =
      "Check failed: the printer at " + std::string(120, 'w') + " is used by another driver.";
  struct Case {
    std::string status;
    double width;
  };
  // The short remark needs less than the minimum and gives 276. The long one, with its 120 letters
  // w, is measured in the table's own font, plus a margin of 10.
  for (const Case& c : {Case{"Calibration is not available.", 276.0},
                        Case{wide, metrics.horizontalAdvance(QString::fromStdString(wide)) + 10}}) {
    // Cleared between the cases, so that the width belongs to the one remark added next.
    window.clearPrinterListWithPrinterManagementPresenter(&presenter);
    window.printerManagementPresenterAddPrinter(&presenter, {"a", "10.0.0.1", "", c.status, false, 1});
    // The column also fills whatever room is left in the viewport, so the larger of the two widths
    // is expected. The tolerance of 1 allows for rounding, as the measured text width is
    // fractional and a section width is a whole number.
    EXPECT_NEAR(
        table->horizontalHeader()->sectionSize(3),
        std::max(c.width, double(table->viewport()->width() - table->horizontalHeader()->sectionPosition(3))),
        1.0)
        << c.status;
  }
}

TEST_F(ManagementWindows, PrinterTextIsShownAsPlainTextAndTheButtonsFollowTheRows) {
  Manage({});
  views::OVPrinterManagementWindow window(&presenter, nullptr);
  EXPECT_FALSE(child<QPushButton>(&window, "exportButton")->isEnabled());
  CBasePrinterInfo hostile = Printer("<b>bold</b> %@ %1$@", "10.0.0.5");
  // Adding to the working list does not reach the window by itself; the update call after it
  // rebuilds the rows and the state of the buttons.
  presenter.workPrinterList()->Add(hostile);
  window.updateDisplayWithPrinterManagementPresenter(&presenter);
  QTableWidget* table = child<QTableWidget>(&window, "tableView");
  ASSERT_EQ(table->rowCount(), 1);
  EXPECT_EQ(table->item(0, 0)->text().toStdString(), "<b>bold</b> %@ %1$@");
  EXPECT_TRUE(child<QPushButton>(&window, "exportButton")->isEnabled());
}

// Nothing has been changed here, so OK has nothing to save and ends like Cancel, and Cancel does
// not ask about unsaved changes.
TEST_F(ManagementWindows, OkAndCancelEndWithTwoUnlessTheListWasSaved) {
  Manage({Printer("a", "10.0.0.1")});
  views::OVPrinterManagementWindow window(&presenter, nullptr);
  window.pushOKButton();
  EXPECT_EQ(window.result(), 2);
  views::OVPrinterManagementWindow second(&presenter, nullptr);
  second.pushCancelButton();
  EXPECT_EQ(second.result(), 2);
  EXPECT_TRUE(services.alerts.alerts().empty());
}

TEST_F(ManagementWindows, MessagesAndConfirmationsHaveTheirStyleAndOnlyKnownFileDialogsOpen) {
  Manage({});
  views::OVPrinterManagementWindow window(&presenter, nullptr);
  // Types 0 to 11 show one alert each, in this order, so the index into the recorded alerts below
  // is also the message type. Type 12 must show none.
  for (int type : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})
    window.showMessageDialogWithPrinterManagementPresenter(&presenter, type);
  const auto alerts = services.alerts.alerts();
  ASSERT_EQ(alerts.size(), 12u) << "type 12 is not a message";
  for (size_t i = 0; i < alerts.size(); ++i) {
    // Types 9, 10 and 11 are informational, the nine before them are warnings.
    EXPECT_EQ(alerts[i].style, i >= 9 ? platform::AlertStyle::Informational : platform::AlertStyle::Warning)
        << i;
    EXPECT_EQ(alerts[i].buttons, std::vector<std::string>{console::localizedString("IDOK_M")});
  }
  // Message 5 is put together from two localized texts, one directly after the other.
  EXPECT_EQ(alerts[5].message,
            console::localizedString("IDS_MSG_OV088") + console::localizedString("IDS_MSG_OV094"));
  // A file that is not a printer list: nothing was loaded, and nothing emptied.
  EXPECT_EQ(alerts[6].message, "The printer list could not be read.");
  // A single answer is scripted. The first confirmation uses it up and returns false; the second
  // one finds none left and returns true.
  services.alerts.answerWith({1001});
  EXPECT_FALSE(window.showConfirmationPanelWithPrinterManagementPresenter(&presenter, 0));
  EXPECT_TRUE(window.showConfirmationPanelWithPrinterManagementPresenter(&presenter, 3));
  EXPECT_EQ(services.alerts.alerts().back().style, platform::AlertStyle::Warning);
  // Return keeps the unsaved changes when asked to discard them; Escape answers No everywhere.
  for (const auto& [type, defaultButton] : {std::pair{0, 0}, {2, 1}, {3, 0}, {4, 0}}) {
    // The number beside each type is the index of the button that Return presses. For type 2 it is
    // 1, the No button; for the others it is the first button.
    window.showConfirmationPanelWithPrinterManagementPresenter(&presenter, type);
    EXPECT_EQ(services.alerts.alerts().back().defaultButton, defaultButton) << type;
    EXPECT_EQ(services.alerts.alerts().back().buttons.back(), console::localizedString("IDS_MSG_NO_M"))
        << type;
  }
  // An unknown type must give no path and must not open a panel either, which is why the recorded
  // extensions are checked as well.
  EXPECT_EQ(window.showFileDialogWithPrinterManagementPresenter(&presenter, 5), std::nullopt);
  EXPECT_TRUE(services.panels.openExtensions.empty() && services.panels.saveExtensions.empty());
  services.panels.saveAnswer = "/tmp/x.xml";
  EXPECT_EQ(window.showFileDialogWithPrinterManagementPresenter(&presenter, 1), "/tmp/x.xml");
  EXPECT_EQ(services.panels.saveExtensions, std::vector<std::string>{"xml"});
  EXPECT_EQ(services.panels.suggestedNames, std::vector<std::string>{""});
}

// The type is matched without regard to case, as IPv4 and Bonjour show. A type that is unknown or
// empty gives an empty code.
TEST_F(ManagementWindows, ConnectTypesOfTheRegistrationEvent) {
  const std::pair<const char*, const char*> cases[] = {{"usb", "1"},     {"IPv4", "2"},  {"ipv6", "3"},
                                                       {"Bonjour", "4"}, {"serial", ""}, {"", ""}};
  for (const auto& [type, code] : cases)
    EXPECT_EQ(views::OVPrinterManagementWindow::getRegisterPrinterConnectType(type), code) << type;
}

TEST_F(ManagementWindows, TheRegisterWindowOpensOnBonjourAndTheAddressFieldFollowsTheType) {
  views::OVPrinterRegisterWindow window(&presenter);
  QComboBox* type = child<QComboBox>(&window, "searchTypePopupButton");
  QLineEdit* address = child<QLineEdit>(&window, "ipAddressTextField");
  EXPECT_EQ(type->currentIndex(), 4);
  EXPECT_FALSE(address->isEnabled());
  struct Case {
    int index;
    bool enabled;
  };
  // The cases alternate between types with and without an address, starting from the disabled
  // field of type 4, so each step has to switch the field over. The text typed stays in it even
  // while it is disabled.
  for (const Case& c : {Case{1, true}, Case{3, false}, Case{2, true}, Case{0, false}}) {
    address->setText("typed");
    type->setCurrentIndex(c.index);
    EXPECT_EQ(address->isEnabled(), c.enabled) << c.index;
    EXPECT_EQ(address->text(), "typed");
  }
  EXPECT_FALSE(child<QPushButton>(&window, "okButton")->isEnabled());
}

TEST_F(ManagementWindows, AnInvalidAddressIsRefusedAndAShortOneIsSearchedInFull) {
  views::OVPrinterRegisterWindow window(&presenter);
  child<QComboBox>(&window, "searchTypePopupButton")->setCurrentIndex(1);
  child<QLineEdit>(&window, "ipAddressTextField")->setText("10.0.0.256");
  // The address is checked before a search starts: 256 does not fit into one byte, so there is an
  // alert and the window stays idle.
  window.pushSearchButton();
  ASSERT_EQ(services.alerts.alerts().size(), 1u);
  EXPECT_EQ(services.alerts.alerts()[0].message, console::localizedString("IDS_MSG_OV081"));
  EXPECT_FALSE(window.searching());

  child<QLineEdit>(&window, "ipAddressTextField")->setText("10.1");
  window.pushSearchButton();
  EXPECT_TRUE(window.searching());
  // The type cannot be changed while a search runs.
  EXPECT_FALSE(child<QComboBox>(&window, "searchTypePopupButton")->isEnabled());
  window.pushCancelSearchButton();
  // The cancel only asks the search to stop. The request is read after both sides have ended, when
  // it is certain to be that of this search.
  ASSERT_TRUE(waitFor([&] { return SearchEnded(window); }));
  EXPECT_STREQ(LastRequest().ipaddr, "10.0.0.1");
  EXPECT_EQ(child<QLineEdit>(&window, "ipAddressTextField")->text(), "10.1")
      << "the field keeps what was typed";

  for (int type : {0, 3, 4}) {
    child<QComboBox>(&window, "searchTypePopupButton")->setCurrentIndex(type);
    child<QLineEdit>(&window, "ipAddressTextField")->setText("10.0.0.9");
    window.pushSearchButton();
    window.pushCancelSearchButton();
    ASSERT_TRUE(waitFor([&] { return SearchEnded(window); })) << type;
    EXPECT_STREQ(LastRequest().ipaddr, "") << type;
  }
}

TEST_F(ManagementWindows, TickingAFoundPrinterTellsThePresenterAndEnablesOk) {
  // Constructing the window empties the search list, so the two printers are added afterwards and
  // shown by the update call.
  views::OVPrinterRegisterWindow window(&presenter);
  Found({"10.0.0.2", "10.0.0.3"});
  window.updateDisplayWithPrinterManagementPresenter(&presenter);
  QTableWidget* table = child<QTableWidget>(&window, "tableView");
  ASSERT_EQ(table->rowCount(), 2);
  QPushButton* ok = child<QPushButton>(&window, "okButton");
  table->item(1, 0)->setCheckState(Qt::Checked);
  // The second row is the second printer added, so its id is 2. Taking the tick away below has to
  // clear the selection in the model too, and OK goes by the same state.
  EXPECT_EQ(model.GetSearchPrinterList()->GetSelectedPrinterIds(), std::vector<uint32_t>{2});
  EXPECT_TRUE(ok->isEnabled());
  table->item(1, 0)->setCheckState(Qt::Unchecked);
  EXPECT_TRUE(model.GetSearchPrinterList()->GetSelectedPrinterIds().empty());
  EXPECT_FALSE(ok->isEnabled());
}

// Under the found printers the window says what the search came to, once it has ended; the rows
// of printers registered already say so in their third column.
TEST_F(ManagementWindows, TheRegisterWindowSaysWhatItsSearchCameTo) {
  CBasePrinterInfo managed = Printer("1", "10.0.0.1");
  managed.SetSerialNo("S-1");  // the stand-in's first printer
  Manage({managed});
  // No management window is open in this test, so the presenter is set up directly and without a
  // delegate. It comes after Manage, which supplies the list.
  presenter.setupPrinterManagementWithDelegate(nullptr);
  views::OVPrinterRegisterWindow window(&presenter);
  QLabel* outcome = child<QLabel>(&window, "searchOutcomeText");
  EXPECT_TRUE(outcome->text().isEmpty()) << "no search yet";
  // The stand-in answers by the address, which the window would refuse: the presenter is asked
  // as the window asks it once the address has passed.
  const struct {
    const char* address;
    const char* key;
  } cases[] = {{"result:5", "IDS_MSG_SEARCH_NO_AVAHI"}, {"result:4", "IDS_MSG_SEARCH_NOT_MANAGEABLE"}};
  for (const auto& c : cases) {
    presenter.searchPrinterWithDelegate(&window, SEARCH_IPV4_ADDRESS, c.address);
    ASSERT_TRUE(waitFor([&] { return SearchEnded(window) && !outcome->text().isEmpty(); }));
    EXPECT_EQ(outcome->text().toStdString(), localizedString(c.key));
  }
  presenter.searchPrinterWithDelegate(&window, SEARCH_IPV4_ADDRESS, "batch");
  ASSERT_TRUE(waitFor([&] { return SearchEnded(window) && !outcome->text().isEmpty(); }));
  EXPECT_EQ(outcome->text().toStdString(), "Printers found: 2. Registered already: 1.");
  QTableWidget* table = child<QTableWidget>(&window, "tableView");
  ASSERT_EQ(table->columnCount(), 3);
  EXPECT_EQ(table->horizontalHeaderItem(2)->text().toStdString(), localizedString("IDS_OV003"));
  EXPECT_EQ(Column(table, 2), (std::vector<std::string>{localizedString("IDS_OV_REGISTERED"), ""}));
}

// Found printers come in arrival order until a header is clicked; the register and the selection
// window sort alike.
TEST_F(ManagementWindows, TheRegisterAndSelectionWindowsSortByTheirHeadersAndKeepTheSelectedPrinter) {
  // Fills the search list from scratch in an order that is sorted neither by name nor by port. The
  // ids follow the arrival: c 1, a 2, b 3, d 4.
  auto arrive = [&] {
    model.GetSearchPrinterList()->Clear();
    for (const auto& [name, port] : {std::pair<const char*, const char*>{"c", "10.0.0.10"},
                                     {"a", "fe80::1"},
                                     {"b", "10.0.0.9"},
                                     {"d", "printer.local"}}) {
      CBasePrinterInfo found = Printer(name, port);
      model.GetSearchPrinterList()->Add(found);
    }
  };
  struct Window {
    const char* name;
    std::function<std::unique_ptr<QDialog>()> open;
  };
  // The two windows need opposite orders. The register window empties the list when constructed,
  // so the printers arrive afterwards and an update shows them; the selection window reads the
  // list in its constructor, so they must be there before.
  const Window kinds[] = {
      {"register",
       [&] {
         auto window =
             std::make_unique<views::OVPrinterRegisterWindow>(&presenter);  // empties the search list
         arrive();
         window->updateDisplayWithPrinterManagementPresenter(&presenter);
         return window;
       }},
      {"selection",
       [&] {
         arrive();
         return std::make_unique<views::OVPrinterSelectionWindow>(&presenter);
       }},
  };
  for (const Window& kind : kinds) {
    SCOPED_TRACE(kind.name);
    std::unique_ptr<QDialog> window = kind.open();
    window->show();
    processEvents();
    QTableWidget* table = child<QTableWidget>(window.get(), "tableView");
    ASSERT_EQ(Column(table, 0), (std::vector<std::string>{"c", "a", "b", "d"})) << "in arrival order";
    table->selectRow(2);  // "b"
    struct Click {
      int column;
      std::vector<std::string> names;
      int selected;
    };
    // Each click continues from the state the previous one left. The first sorts ascending by
    // port, the second reverses it, and the third, on another column, starts ascending again; b
    // moves from row 0 to 3 to 1.
    const Click clicks[] = {
        {1, {"b", "c", "a", "d"}, 0},  // 10.0.0.9 before 10.0.0.10, then IPv6, then names
        {1, {"d", "a", "c", "b"}, 3},  // the same header again: reversed
        {0, {"a", "b", "c", "d"}, 1},
    };
    for (const Click& click : clicks) {
      clickHeader(*table, click.column);
      EXPECT_EQ(Column(table, 0), click.names) << "after a click on column " << click.column;
      EXPECT_EQ(SelectedRow(table), click.selected) << "\"b\" stays selected";
      EXPECT_EQ(table->horizontalHeader()->sortIndicatorSection(), click.column);
    }
    // A tick after the sort is the ticked printer's, and a printer found later joins in order.
    table->item(2, 0)->setCheckState(Qt::Checked);  // "c", id 1
    EXPECT_EQ(model.GetSearchPrinterList()->GetSelectedPrinterIds(), std::vector<uint32_t>{1});
    table->item(2, 0)->setCheckState(Qt::Unchecked);
    // The row is handed over as the presenter would do it for a late answer. By name aa belongs
    // between a and b, so b moves from row 1 to row 2 and must stay selected there.
    OVPrinterRow late{"aa", "10.0.0.1", "", "", false, 9};
    // The windows are held as QDialog, which knows nothing of the presenter's delegate. The
    // dynamic_cast crosses over to that other base class of the same window.
    dynamic_cast<OVPrinterManagementBasePresenterDelegate*>(window.get())
        ->printerManagementPresenterAddPrinter(&presenter, late);
    EXPECT_EQ(Column(table, 0), (std::vector<std::string>{"a", "aa", "b", "c", "d"}));
    EXPECT_EQ(SelectedRow(table), 2);
  }
}

// Only the largest width of the name column follows the names: a long name leaves the column at
// its default width and the port in view, and the operator may widen the column up to the name.
TEST_F(ManagementWindows, TheSelectionWindowsNameColumnKeepsItsWidthAndTakesTheLongestNameAsItsLimit) {
  const std::string longName(250, 'W');
  for (const auto& [name, port] :
       {std::pair<std::string, const char*>{longName, "10.0.0.2"}, {"Desk", "10.0.0.3"}}) {
    CBasePrinterInfo imported = Printer(name, port);
    model.GetSearchPrinterList()->Add(imported);
  }
  views::OVPrinterSelectionWindow window(&presenter);
  window.show();
  processEvents();
  QTableWidget* table = child<QTableWidget>(&window, "tableView");
  QHeaderView* header = table->horizontalHeader();
  ASSERT_EQ(table->rowCount(), 2);
  EXPECT_EQ(header->sectionSize(0), 200) << "the default width";
  EXPECT_LT(header->sectionViewportPosition(1) + 40, table->viewport()->width()) << "the port is in view";
  // Measured in the table's own font, so the expected limit holds for whatever font the test
  // machine provides.
  const double nameWidth = QFontMetricsF(table->font()).horizontalAdvance(QString::fromStdString(longName));
  // The request is far too large on purpose: the header cuts it down to the column's largest
  // width, which can then be read back. It is the text width plus 25 for the tick and 10 as a
  // margin.
  header->resizeSection(0, 100000);
  EXPECT_NEAR(header->sectionSize(0), nameWidth + 25 + 10, 1.0) << "widened to the name and its tick";
  header->resizeSection(0, 150);
  EXPECT_EQ(header->sectionSize(0), 150) << "narrower is the operator's choice";

  model.GetSearchPrinterList()->Clear();
  CBasePrinterInfo shortName = Printer("Desk", "10.0.0.3");
  model.GetSearchPrinterList()->Add(shortName);
  // The limit is worked out when a window is built, so a second window is needed to see it for
  // short names. Desk needs far less than 600, and 600 is then the limit.
  views::OVPrinterSelectionWindow few(&presenter);
  QHeaderView* fewHeader = child<QTableWidget>(&few, "tableView")->horizontalHeader();
  fewHeader->resizeSection(0, 100000);
  EXPECT_EQ(fewHeader->sectionSize(0), 600) << "short names: the largest width stays 600";
}

TEST_F(ManagementWindows, TabRunsTopToBottomLeftToRightAndEnterInTheAddressFieldSearches) {
  views::OVPrinterRegisterWindow window(&presenter);
  Found({"10.0.0.7", "10.0.0.8"});
  window.updateDisplayWithPrinterManagementPresenter(&presenter);
  window.show();
  window.activateWindow();
  processEvents();
  QComboBox* type = child<QComboBox>(&window, "searchTypePopupButton");
  // Type 1 enables the address field; with a type that takes no address Tab would pass over it.
  type->setCurrentIndex(1);
  // Each control that takes focus, in reading order (Stop and Register are disabled now); Tab
  // leaves the table of found printers.
  type->setFocus();
  std::vector<std::string> order;
  // Six controls take the focus, so eight steps go once round and on to the first two again. This
  // shows that the chain closes on itself.
  for (int i = 0; i < 8; ++i) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr) << i;
    order.push_back(focus->objectName().toStdString());
    Press(focus, Qt::Key_Tab);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"searchTypePopupButton", "ipAddressTextField", "searchButton",
                                             "tableView", "searchOptionButton", "cancelButton",
                                             "searchTypePopupButton", "ipAddressTextField"}));

  QLineEdit* address = child<QLineEdit>(&window, "ipAddressTextField");
  address->setText("10.2");
  address->setFocus();
  Press(address, Qt::Key_Return);
  EXPECT_TRUE(window.searching()) << "Enter in the address field searches";
  window.pushCancelSearchButton();
  ASSERT_TRUE(waitFor([&] { return SearchEnded(window); }));
  EXPECT_STREQ(LastRequest().ipaddr, "10.0.0.2");
}

// Return presses the focused button, anywhere else the window's default button; every button is
// reached by Alt and a letter of its own.
TEST_F(ManagementWindows, ReturnPressesTheFocusedButtonAndEveryButtonHasAMnemonic) {
  Manage({Printer("lab", "10.0.0.1")});
  presenter.setupPrinterManagementWithDelegate(nullptr);
  // The setting window shows the selected printer, so printer 1 has to be selected before that
  // window is made.
  presenter.selectManagementPrinterAtPrinterID(1, true, nullptr);
  struct Case {
    const char* window;
    std::function<std::unique_ptr<QDialog>()> make;
    const char* focus;
    std::vector<std::string> pressed;
  };
  const auto management = [&] {
    return std::make_unique<views::OVPrinterManagementWindow>(&presenter, nullptr);
  };
  const auto setting = [&] { return std::make_unique<views::OVPrinterSettingWindow>(&presenter); };
  const auto selection = [&] { return std::make_unique<views::OVPrinterSelectionWindow>(&presenter); };
  const auto registering = [&] { return std::make_unique<views::OVPrinterRegisterWindow>(&presenter); };
  // This dialog sets up its controls in windowDidLoad, which has to be called by hand here because
  // the dialog is not run.
  const auto searchOption = [&] {
    auto dialog = std::make_unique<views::CSearchOptionCtrl>();
    dialog->windowDidLoad();
    return dialog;
  };
  // With the focus on a button Return presses that button alone. From the table, the name field or
  // the radio button it goes to OK, the default button.
  const Case cases[] = {
      {"management", management, "cancelButton", {"cancelButton"}},
      {"management", management, "exportButton", {"exportButton"}},
      {"management", management, "tableView", {"okButton"}},
      {"setting", setting, "cancelButton", {"cancelButton"}},
      {"setting", setting, "printerNameTextField", {"okButton"}},
      {"selection", selection, "cancelButton", {"cancelButton"}},
      {"register", registering, "searchOptionButton", {"searchOptionButton"}},
      {"search option", searchOption, "m_cancelButton", {"m_cancelButton"}},
      {"search option", searchOption, "defaultRadio", {"m_okButton"}},
  };
  platform::qt::testing::ScriptedDialogRunner runner;  // the search option dialog the register window opens
  runner.codes = {0};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.window) + ", focus on " + c.focus);
    // Each case gets a window of its own, because a pressed button may have closed the window or
    // changed its state.
    std::unique_ptr<QDialog> window = c.make();
    EXPECT_EQ(platform::qt::testing::mnemonicFaults(*window), std::vector<std::string>{});
    EXPECT_EQ(platform::qt::testing::buttonsReturnPresses(*child<QWidget>(window.get(), c.focus)), c.pressed);
  }
}

// A search reports from outside the window, so a report may be under way at the moment the window
// closes. Fifty rounds give such a report many chances to arrive at an awkward time.
TEST_F(ManagementWindows, ARegisterWindowClosedDuringItsSearchIsNeverReachedAgain) {
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    int delivered = 0;
    {
      views::OVPrinterRegisterWindow window(&presenter);
      window.pushSearchButton();  // Bonjour: the stand-in waits for the cancel
      EXPECT_TRUE(window.searching());
      processEvents();
      window.pushCancelButton();
      EXPECT_EQ(window.result(), 0);
      // Closing must not return before the search has ended: the callback is done and the model
      // idle as soon as pushCancelButton comes back.
      EXPECT_TRUE(presenter.searchCallback()->Done());
      EXPECT_FALSE(model.IsSearching());
      // Taken while the window still exists. After the block has destroyed it, events still queued
      // are handled, and the count must not grow.
      delivered = presenter.searchCallback()->Delivered();
    }
    processEvents();
    EXPECT_EQ(presenter.searchCallback()->Delivered(), delivered) << "a report after the close";
  }
}

TEST_F(ManagementWindows, TheDetailSettingCutsTheNameWhileTypingAndRefusesAnEmptyOne) {
  Manage({Printer("lab", "10.0.0.1")});
  presenter.setupPrinterManagementWithDelegate(nullptr);
  presenter.selectManagementPrinterAtPrinterID(1, true, nullptr);
  views::OVPrinterSettingWindow window(&presenter);
  QLineEdit* name = child<QLineEdit>(&window, "printerNameTextField");
  EXPECT_EQ(name->text(), "lab");
  EXPECT_EQ(window.windowTitle().toStdString(),
            commonutil::formatWithObjects(console::localizedString("IDS_OV008"), {"lab"}));
  name->setText(QString(256, 'x'));
  EXPECT_EQ(name->text().size(), 255);
  // The added character takes two UTF-16 units, so the text has 256. A plain cut at 255 would
  // leave half of it behind; the whole character goes instead and 254 units remain.
  name->setText(QString(254, 'x') + QString::fromUtf8("\xF0\x9F\x96\xA8"));
  EXPECT_EQ(name->text(), QString(254, 'x')) << "a character is never split";
  name->setText("");
  // The empty name brings an alert and the window stays open, so the same window can take a
  // corrected name and end with 1 below.
  window.pushOKButton();
  ASSERT_EQ(services.alerts.alerts().size(), 1u);
  EXPECT_EQ(services.alerts.alerts()[0].message, console::localizedString("IDS_MSG_OV092"));
  name->setText("renamed");
  window.pushOKButton();
  EXPECT_EQ(window.result(), 1);
  CBasePrinterInfo stored;
  // The new name must have reached the presenter's working list under id 1 and not just the text
  // field.
  ASSERT_TRUE(presenter.workPrinterList()->GetPrinterInfo(1, stored));
  EXPECT_EQ(stored.DisplayName(), "renamed");
}

TEST_F(ManagementWindows, TheSearchOptionDialogShowsTheNameOnlyWhileEditingIt) {
  struct Case {
    std::string stored;
    bool custom;
  };
  for (const Case& c : {Case{"", false}, Case{"fleet-7f3a", true}}) {
    std::string name = c.stored;
    views::CSearchOptionCtrl dialog;
    // The presenter connects the dialog with the caller's string. It has to exist before
    // windowDidLoad, which shows the stored name and picks the radio button by whether that name
    // is empty.
    CSearchOptionPresenter optionPresenter(&dialog, &name);
    dialog.windowDidLoad();
    QLineEdit* field = child<QLineEdit>(&dialog, "m_CustomCommunityName");
    // With this echo mode Qt shows the characters while they are typed and masks them once the
    // field is left.
    EXPECT_EQ(field->echoMode(), QLineEdit::PasswordEchoOnEdit);
    EXPECT_EQ(child<QRadioButton>(&dialog, "customRadio")->isChecked(), c.custom);
    EXPECT_EQ(field->isEnabled(), c.custom);
    EXPECT_EQ(field->text().toStdString(), c.stored);
    EXPECT_TRUE(child<QPushButton>(&dialog, "m_okButton")->isEnabled());
  }
  std::string name;
  views::CSearchOptionCtrl dialog;
  CSearchOptionPresenter optionPresenter(&dialog, &name);
  dialog.windowDidLoad();
  // Choosing the custom name while the field is empty disables OK, since there is no name to store
  // yet; typing one enables it again.
  child<QRadioButton>(&dialog, "customRadio")->click();
  QPushButton* ok = child<QPushButton>(&dialog, "m_okButton");
  EXPECT_FALSE(ok->isEnabled());
  QLineEdit* field = child<QLineEdit>(&dialog, "m_CustomCommunityName");
  field->setText(QString(300, 'c'));
  EXPECT_EQ(field->text().size(), 255);
  EXPECT_TRUE(ok->isEnabled());
  // Only OK writes through the pointer into the caller's string. Of the 300 characters set the
  // field kept 255, and these are what arrives.
  dialog.onClickOKButton();
  EXPECT_EQ(dialog.result(), 1);
  EXPECT_EQ(name, std::string(255, 'c'));
}

}  // namespace
}  // namespace velmora::console::test
