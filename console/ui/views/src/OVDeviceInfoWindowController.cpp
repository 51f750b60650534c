/*
 * Builds a modal window that describes one device: a form of six title and value pairs, a
 * two-column table with an icon and a text for each status entry, and an OK button. The
 * constructor fills all of it from values_, then measures the status texts to size the text
 * column, and finally sizes the window from that column, so those last steps depend on the ones
 * before them. runModal is the way in that creates the dialog, runs it and closes it again within
 * one call.
 */
#include "console/views/OVDeviceInfoWindowController.h"

#include <QDialogButtonBox>
#include <QFontMetricsF>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <iterator>

#include "console/presenters/ColumnWidth.h"
#include "console/presenters/Localized.h"
#include "console/presenters/StatusText.h"
#include "console/views/ViewSupport.h"
#include "platform/qt/qt_ui.h"

namespace velmora::console::views {

using velmora::platform::qt::plainText;
using velmora::platform::qt::withMnemonic;

namespace {
// The format is set before the text so that QLabel does not detect markup by itself: a device name
// such as "<b>A</b>" appears with its brackets instead of in bold.
QLabel* plainLabel(const std::string& text, const char* name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(plainText(text));
  label->setObjectName(name);
  return label;
}
}  // namespace

OVDeviceInfoWindowController::OVDeviceInfoWindowController(const DeviceInfoPanelValues& values,
                                                           QWidget* parent)
    : QDialog(parent), values_(values) {
  setObjectName("deviceInfoWindow");
  setWindowTitle(plainText(localizedString("IDD_DEVICEINFO_CAPTION")));

  auto* printerBox = new QGroupBox(plainText(localizedString("IDD_DEVICEINFO_IDC_STATIC_PRINTER")), this);
  printerBox->setObjectName("printerTitle");
  auto* form = new QFormLayout(printerBox);
  // Each entry points into values_ instead of copying the string, so the array must not outlive
  // it. A further row needs just one more entry, because the loop below creates both labels.
  const struct {
    const char* titleKey;
    const char* titleName;
    const std::string* value;
    const char* valueName;
  } fields[] = {
      {"IDD_DEVICEINFO_IDC_STATIC_PRINTER_NAME", "printerNameTitle", &values_.printerName, "printerName"},
      {"IDC_STATIC_MODEL_NAME", "productNameTitle", &values_.productName, "productName"},
      {"IDC_STATIC_PORT_NAME", "portTitle", &values_.port, "port"},
      {"IDC_STATIC_LOCATION", "locationTitle", &values_.location, "location"},
      {"IDC_STATIC_FIRM_VERSION", "firmVersionTitle", &values_.firmVersion, "firmVersion"},
      {"IDD_DEVICEINFO_IDC_STATIC_SERIALNO", "serialNumberTitle", &values_.serialNumber, "serialNumber"},
  };
  for (const auto& field : fields)
    form->addRow(plainLabel(localizedString(field.titleKey), field.titleName, printerBox),
                 plainLabel(*field.value, field.valueName, printerBox));

  // The rows are created up front because setItem places an item in a row that already exists.
  // With no details the table shows just its header.
  tableView_ = new QTableWidget(int(values_.details.size()), 2, this);
  tableView_->setObjectName("tableView");
  tableView_->setTabKeyNavigation(false);  // Tab leaves the table; the arrows move the selection
  tableView_->setHorizontalHeaderLabels({QString(), plainText(localizedString("IDS_OV003"))});
  tableView_->verticalHeader()->hide();
  tableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tableView_->setSelectionMode(QAbstractItemView::NoSelection);
  tableView_->setWordWrap(false);
  // Fixed keeps the user from dragging the icon column, while resizeSection still works from code.
  tableView_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
  tableView_->horizontalHeader()->resizeSection(0, 27);
  for (size_t i = 0; i < values_.details.size(); ++i) {
    auto* icon =
        new QTableWidgetItem(getStatusIconImageWithIconID(int(values_.details[i].iconID)), QString());
    tableView_->setItem(int(i), 0, icon);
    tableView_->setItem(
        int(i), 1, new QTableWidgetItem(plainText(velmora::console::joinedLines(values_.details[i].status))));
  }

  auto* ok = new QPushButton(withMnemonic(plainText(localizedString("IDOK_M")), 'o'), this);
  ok->setObjectName("okButton");
  // As the default button, OK also answers the Enter key.
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] { done(1); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(printerBox);
  // The stretch factor gives the table the extra height when the window grows.
  layout->addWidget(tableView_, 1);
  layout->addLayout(buttons);
  // This needs the finished table, since it reads its font and header, and it must precede the
  // resize, which reads the new width of column 1. A column of 300 gives max(420, 360) = 420, one
  // of 500 gives 560.
  adjustStatusColumnWidth();
  resize(std::max(420, int(tableView_->horizontalHeader()->sectionSize(1)) + 60), 420);
}

// Measures the texts in the table's own font and passes the widest, with the header's present
// limits and width, to adjustColumnWidth, which settles the new maximum and width.
void OVDeviceInfoWindowController::adjustStatusColumnWidth() {
  std::vector<std::string> texts;
  for (const DeviceInfoDetail& detail : values_.details) texts.push_back(detail.status);
  const QFontMetricsF metrics(tableView_->font());
  const double widest = velmora::console::maxWidthForTexts(
      texts, [&](const std::string& text) { return metrics.horizontalAdvance(plainText(text)); });
  QHeaderView* header = tableView_->horizontalHeader();
  const velmora::console::ColumnWidthLimits limits = velmora::console::adjustColumnWidth(
      {double(header->minimumSectionSize()), double(header->maximumSectionSize()),
       double(header->sectionSize(1))},
      widest, kColumnDeviceInfoStatusDefaultWidth, kColumnDeviceInfoStatusDefaultMaxWidth);
  // The maximum belongs to the whole header, so column 0 comes under it too. Setting it first
  // leaves the last word on column 1 to the resize below.
  header->setMaximumSectionSize(int(limits.maxWidth));
  header->resizeSection(1, int(limits.width));
}

QIcon OVDeviceInfoWindowController::getStatusIconImageWithIconID(int iconId) {
  // Busy (5) and no status to show (6) have no image.
  static const char* const kImages[] = {
      "Image_ServiceCall", "Image_Stop",   "Image_Caution", "Image_Guide", "", "",
      "Image_Reading",     "Image_NotRead"};
  // IDs count from 1 while the array counts from 0: ID 1 takes the first name and ID 8 the last,
  // and 0 or 9 gives a null icon.
  if (iconId < 1 || iconId > int(std::size(kImages))) return QIcon();
  return velmora::console::views::namedImage(kImages[iconId - 1]);
}

// The dialog is a local object, so values has to stay alive just for the length of this call.
void OVDeviceInfoWindowController::runModal(const DeviceInfoPanelValues& values, QWidget* parent) {
  OVDeviceInfoWindowController window(values, parent);
  velmora::platform::qt::dialogRunner().exec(window);
  window.close();
}

}  // namespace velmora::console::views
