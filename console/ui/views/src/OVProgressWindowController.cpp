/*
 * Shows an application-modal dialog with a text and a busy bar while a caller's condition holds.
 */
#include "console/views/OVProgressWindowController.h"

#include <QCloseEvent>
#include <QVBoxLayout>

#include "console/views/ViewSupport.h"
#include "platform/ui_services.h"

namespace velmora::console::views {

OVProgressWindowController::OVProgressWindowController(QWidget* parent)
    : QDialog(parent), text_(new QLabel(this)), progressIndicator_(new QProgressBar(this)) {
  setObjectName("OVProgressWindowController");
  setWindowTitle(velmora::console::views::qtLocalized("IDR_MAINFRAME"));
  setWindowModality(Qt::ApplicationModal);
  // The dialog belongs to the running task, so the title bar offers no close button; closeEvent()
  // covers close requests that come another way.
  setWindowFlag(Qt::WindowCloseButtonHint, false);
  text_->setObjectName("windowText");
  text_->setTextFormat(Qt::PlainText);
  text_->setWordWrap(true);
  text_->setText(velmora::console::views::qtLocalized("IDS_MSG_OV105"));
  progressIndicator_->setObjectName("progressIndicator");
  progressIndicator_->setRange(0, 0);  // indeterminate: animates while shown
  progressIndicator_->setTextVisible(false);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text_);
  layout->addWidget(progressIndicator_);
  setMinimumWidth(360);
}

OVProgressWindowController::~OVProgressWindowController() {
  progressIndicator_->setRange(0, 1);
  text_->clear();
  setWindowTitle(QString());
}

void OVProgressWindowController::runModalWhile(const std::function<bool()>& keepRunning) {
  show();
  // The condition is handed over with an interval of 100 ms. Without a session runner the dialog
  // is hidden again at once and keepRunning is not called.
  if (auto* sessions = velmora::platform::uiServices().modalSessions)
    sessions->runWhile(keepRunning, std::chrono::milliseconds(100));
  hide();
}

// An ignored close event leaves the window open. hide() in runModalWhile() sends no such event and
// still works.
void OVProgressWindowController::closeEvent(QCloseEvent* event) { event->ignore(); }

}  // namespace velmora::console::views
