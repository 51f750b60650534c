/*
 * Shows a media type, the calibrated media with its date, and a calibration level as a bar in a
 * small dialog with an OK button. The constructor creates the value widgets empty and lays them
 * out; the setters fill them later, in any order, each touching only its own widget. OK closes the
 * dialog with result 1.
 */
#include "console/views/OVMediaStatusWindowController.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "console/presenters/Localized.h"
#include "platform/qt/qt_ui.h"

namespace velmora::console::views {

using velmora::platform::qt::plainText;
using velmora::platform::qt::withMnemonic;

namespace {

// The label starts without a parent and is adopted by the dialog when its layout is installed.
// Plain-text format keeps a value containing something like "<b>" from being read as markup.
QLabel* valueLabel(const char* name) {
  auto* label = new QLabel;
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  return label;
}

QLabel* titleLabel(const char* name, const char* key) {
  auto* label = valueLabel(name);
  label->setText(plainText(localizedString(key)));
  return label;
}

}  // namespace

OVMediaStatusWindowController::OVMediaStatusWindowController(QWidget* parent)
    : QDialog(parent),
      paperType_(valueLabel("paperType")),
      paper_(valueLabel("paper")),
      dateTime_(valueLabel("dateTime")),
      calibrationProgress_(new QProgressBar) {
  setObjectName(QStringLiteral("OVMediaStatusWindowController"));
  setWindowTitle(plainText(localizedString("IDD_MEDIASTATUS_CAPTION")));
  calibrationProgress_->setObjectName(QStringLiteral("calibrationProgress"));
  calibrationProgress_->setRange(0, 100);
  // A new progress bar has no value yet and shows no percentage; this makes it start at 0.
  calibrationProgress_->setValue(0);

  auto* form = new QFormLayout;
  form->addRow(titleLabel("paperTypeTitle", "IDC_STATIC_MEDIA_TYPE"), paperType_);
  auto* calibration = new QGroupBox(plainText(localizedString("IDC_STATIC_CALIBRATION")));
  calibration->setObjectName(QStringLiteral("calibrationTitle"));
  // The layout belongs to the group box, so the rows added to it become children of the box.
  auto* inner = new QFormLayout(calibration);
  inner->addRow(titleLabel("paperTitle", "IDC_STATIC_CALIB_MEDIA"), paper_);
  inner->addRow(titleLabel("dateTimeTitle", "IDC_STATIC_CALIB_DATE"), dateTime_);
  inner->addRow(titleLabel("calibrationProgressTitle", "IDD_MEDIASTATUS_IDC_STATIC_ADVISABILITY"),
                calibrationProgress_);
  auto* ok = new QPushButton(withMnemonic(plainText(localizedString("IDOK_M")), 'o'));
  ok->setObjectName(QStringLiteral("okButton"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &OVMediaStatusWindowController::pushOKButton);

  // Installing this layout on the dialog gives the parentless widgets their owner.
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(calibration);
  layout->addWidget(ok, 0, Qt::AlignRight);
  setMinimumWidth(380);
}

void OVMediaStatusWindowController::setPaperType(const std::string& text) {
  paperType_->setText(plainText(text));
}
void OVMediaStatusWindowController::setPaper(const std::string& text) { paper_->setText(plainText(text)); }
void OVMediaStatusWindowController::setDateTime(const std::string& text) {
  dateTime_->setText(plainText(text));
}
void OVMediaStatusWindowController::setCalibrationProgress(int64_t level) {
  // Clamped while still 64 bits wide: 4294967346 would become 50 if it were cast first, and now
  // gives 100. QProgressBar also ignores values outside its range, so an unclamped 120 would leave
  // the old level showing.
  calibrationProgress_->setValue(static_cast<int>(std::clamp<int64_t>(level, 0, 100)));
}

void OVMediaStatusWindowController::pushOKButton() { done(1); }

}  // namespace velmora::console::views
