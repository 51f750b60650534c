/*
 * Builds the console's main window, with a toolbar, two tab pages and a status bar, and links it
 * to its presenter. User actions go to the presenter, which in turn can drive the window through
 * methods that mostly forward to the two tab views. Both views therefore exist before the
 * presenter is attached, and the destructor detaches it again. The main view and the status bar
 * have no Qt layout above them: layoutContent places them whenever the content area is resized.
 */
#include "console/views/OVMainWindowController.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QShortcut>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "console/presenters/OVAnalyticsFacade.h"
#include "console/presenters/OVMainPresenter.h"
#include "console/views/OVCalibrationViewController.h"
#include "console/views/OVPrinterStatusViewController.h"
#include "console/views/StatusPanels.h"
#include "platform/qt/qt_ui.h"

namespace velmora::console::views {

using velmora::platform::qt::plainText;

namespace {

// Name of the dynamic property that the constructor writes on each tab page. The currentChanged
// handler reads it back, so the presenter is told which tab it is by identifier and not by
// position.
const char* const kIdentifier = "tabIdentifier";

// The page starts without a parent and belongs to the tab widget once addTab takes it. Adding the
// view to the layout makes the page its parent, so both are deleted with the window.
QWidget* basePage(const char* objectName, QWidget* view) {
  auto* page = new QWidget;
  page->setObjectName(QString::fromLatin1(objectName));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view);
  return page;
}

}  // namespace

// The presenter has to outlive this window, because the destructor still calls it.
OVMainWindowController::OVMainWindowController(OVMainWindowPresenter& presenter, QWidget* parent)
    : QMainWindow(parent), presenter_(presenter) {
  setObjectName("mainWindow");
  resize(960, 600);

  toolBar_ = addToolBar(QString());
  toolBar_->setObjectName("toolBar");
  toolBar_->setMovable(false);
  toolBar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  // The actions start without text; setToolTips supplies it later. The handler captures name as a
  // bare pointer, which is sound for the string literals passed below but would dangle for a
  // temporary string.
  const auto item = [this](const char* name, QStyle::StandardPixmap icon, bool addMode) {
    QAction* action = toolBar_->addAction(style()->standardIcon(icon), QString());
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, [this, addMode, name] {
      if (std::string(name) == "printerInfoItem")
        presenter_.showDeviceInfoPanel();
      else
        presenter_.showPrinterManagementPanel(addMode);
    });
    return action;
  };
  printerManagementItem_ = item("printerManagementItem", QStyle::SP_FileDialogDetailedView, false);
  // The last argument has no effect here, since the handler chooses the device info branch by name
  // before it looks at addMode.
  printerInfoItem_ = item("printerInfoItem", QStyle::SP_FileDialogInfoView, false);
  addPrinterItem_ = item("addPrinterItem", QStyle::SP_FileDialogNewFolder, true);

  content_ = new QWidget(this);
  content_->setObjectName("windowContent");
  // The content area can change size without the window doing so, for instance when the toolbar is
  // hidden, so its own resize events are watched.
  content_->installEventFilter(this);
  setCentralWidget(content_);
  mainView_ = new QWidget(content_);
  mainView_->setObjectName("mainView");
  auto* mainLayout = new QVBoxLayout(mainView_);
  mainLayout->setContentsMargins(6, 6, 6, 0);
  tabView_ = new QTabWidget(mainView_);
  tabView_->setObjectName("tabView");
  mainLayout->addWidget(tabView_);
  statusBarView_ = new QWidget(content_);
  statusBarView_->setObjectName("statusBarView");
  auto* statusLayout = new QVBoxLayout(statusBarView_);
  statusLayout->setContentsMargins(8, 2, 8, 2);
  statusBarText_ = new QLabel(statusBarView_);
  statusBarText_->setObjectName("statusBarMessage");
  statusBarText_->setTextFormat(Qt::PlainText);
  statusLayout->addWidget(statusBarText_);

  QWidget* statusPage = basePage("printerInfoBaseView", makePrinterStatusView());
  statusPage->setProperty(kIdentifier, QString::fromLatin1(OVMainWindowPresenter::kPrinterStatusTab));
  QWidget* calibrationPage = basePage("calibrationBaseView", makeCalibrationView());
  calibrationPage->setProperty(kIdentifier, QString::fromLatin1(OVMainWindowPresenter::kCalibrationTab));
  tabView_->addTab(statusPage, QString());
  tabView_->addTab(calibrationPage, QString());
  // The signals are connected after the tabs are added. Adding the first tab already makes it
  // current and emits currentChanged, which would otherwise reach the presenter before it has a
  // view.
  previousTab_ = tabView_->currentIndex();
  // tabBarClicked arrives before the tab changes, so currentIndex still names the old tab and the
  // presenter hears of the switch in advance. The index is negative for a click beside the tabs.
  connect(tabView_->tabBar(), &QTabBar::tabBarClicked, this, [this](int index) {
    if (index >= 0 && index != tabView_->currentIndex()) presenter_.tabWillSelect();
  });
  // Unlike the click signal, this one also follows keyboard and programmed changes. Without a page
  // the presenter receives an empty identifier.
  connect(tabView_, &QTabWidget::currentChanged, this, [this](int index) {
    QWidget* page = tabView_->widget(index);
    previousTab_ = index;
    presenter_.tabDidSelect(page ? page->property(kIdentifier).toString().toStdString() : std::string());
  });

  // Ctrl+W closes the window, which ends the console as its close button does.
  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this), &QShortcut::activated, this,
          [this] { close(); });
  // Closing merely hides the window; its lifetime stays with whoever created it.
  setAttribute(Qt::WA_DeleteOnClose, false);
  // Attaching comes first so that awakeFromNib finds a view to work with, and both come after the
  // widgets are built because the presenter may call straight back. The final layoutContent gives
  // the views their geometry without waiting for a resize event.
  presenter_.attachView(this);
  presenter_.awakeFromNib();
  layoutContent();
}

// Keeps the presenter from holding a pointer to a destroyed window.
OVMainWindowController::~OVMainWindowController() { presenter_.attachView(nullptr); }

// Creates the view without a parent and remembers it in statusView_, which the forwarding methods
// use without a null check. The page made by basePage becomes the owner.
OVPrinterStatusViewController* OVMainWindowController::makePrinterStatusView() {
  OVMainPresenter& presenter = presenter_.presenter();
  auto* view = new OVPrinterStatusViewController(&presenter);
  velmora::console::views::installStatusPanels(presenter, view);
  view->onUsage = [this](const std::string& kind, const std::string& name) {
    presenter_.reportUsage(kind, name);
  };
  // Named events go straight to the analytics facade, whereas usage reports pass through the
  // presenter.
  view->onEvent = &OVAnalyticsFacade::sendNamedEvent;
  statusView_ = view;
  return view;
}

OVCalibrationViewController* OVMainWindowController::makeCalibrationView() {
  auto* view = new OVCalibrationViewController(presenter_.presenter().calibrationPresenter());
  view->onUsage = [this](const std::string& kind, const std::string& name) {
    presenter_.reportUsage(kind, name);
  };
  calibrationView_ = view;
  return view;
}

OVMainPresenterPrinterStatusDelegate* OVMainWindowController::printerStatusDelegate() { return statusView_; }
OVCalibrationTabDelegate* OVMainWindowController::calibrationDelegate() { return calibrationView_; }

void OVMainWindowController::setupTabViews() {
  statusView_->setup();
  calibrationView_->setup();
}

void OVMainWindowController::printerStatusTabSelected() { statusView_->onTabSelected(); }
void OVMainWindowController::calibrationTabSelected() { calibrationView_->onTabSelected(); }
void OVMainWindowController::setCalibrationTabChanging(bool changing) {
  calibrationView_->setTabChanging(changing);
}

bool OVMainWindowController::isAvailableUpdatePrinterList() const {
  return statusView_->isAvailableUpdatePrinterList();
}
bool OVMainWindowController::isAvailableRemoteUI() const { return statusView_->isAvailableRemoteUI(); }
bool OVMainWindowController::isAvailableCalibrationServiceType(int serviceType) const {
  return calibrationView_->isAvailableCalibrationServiceType(serviceType);
}
int OVMainWindowController::selectedMediaListFilterTag() const {
  return calibrationView_->selectedMediaListFilterTag();
}

// Routes each command to the tab view that carries it out. The tag matters for MediaListFilter
// alone; the other commands ignore it.
void OVMainWindowController::performTabCommand(OVTabCommand command, int tag) {
  switch (command) {
    case OVTabCommand::UpdatePrinterList: statusView_->updatePrinterList(); break;
    case OVTabCommand::RemoteUI: statusView_->executePrinterInfo(); break;
    case OVTabCommand::UpdateCalibrationLink: calibrationView_->updateCalibrationLink(); break;
    case OVTabCommand::MediaListFilter: calibrationView_->changeMediaListFilter(tag); break;
    case OVTabCommand::MediaStatus: calibrationView_->showMediaStatus(); break;
    case OVTabCommand::UpdateMediaList: calibrationView_->updateMediaList(); break;
    case OVTabCommand::Calibration: calibrationView_->executeCalibration(); break;
    case OVTabCommand::CalibrationMonitor: calibrationView_->executeCalibrationMonitor(); break;
  }
}

void OVMainWindowController::setTexts(const std::string& windowTitle,
                                      const std::string& printerStatusTabTitle,
                                      const std::string& calibrationTabTitle) {
  setWindowTitle(plainText(windowTitle));
  // The positions 0 and 1 follow the order of the addTab calls in the constructor and must change
  // together with it.
  tabView_->setTabText(0, plainText(printerStatusTabTitle));
  tabView_->setTabText(1, plainText(calibrationTabTitle));
}

void OVMainWindowController::setToolTips(const std::string& printerManagement, const std::string& printerInfo,
                                         const std::string& addPrinter) {
  printerManagementItem_->setToolTip(plainText(printerManagement));
  printerInfoItem_->setToolTip(plainText(printerInfo));
  addPrinterItem_->setToolTip(plainText(addPrinter));
  // The same strings serve as tooltips and as the labels under the icons.
  printerManagementItem_->setText(plainText(printerManagement));
  printerInfoItem_->setText(plainText(printerInfo));
  addPrinterItem_->setText(plainText(addPrinter));
}

void OVMainWindowController::setStatusBarMessage(const std::string& message, bool displayNow) {
  statusBarText_->setText(plainText(message));
  // repaint draws at once, while setText just schedules an update. The message thus appears even
  // if the caller then keeps the event loop busy.
  if (displayNow) statusBarText_->repaint();
}

int OVMainWindowController::selectedTabIndex() const { return tabView_->currentIndex(); }

// A change made from code does not emit tabBarClicked, so tabWillSelect is called here by hand;
// tabDidSelect then follows through currentChanged. With two tabs, -1, 2 and the current index are
// ignored without notice to the presenter.
void OVMainWindowController::selectTab(int index) {
  if (index < 0 || index >= tabView_->count() || index == tabView_->currentIndex()) return;
  presenter_.tabWillSelect();
  tabView_->setCurrentIndex(index);
}

bool OVMainWindowController::applicationHasModalWindow() const {
  return QApplication::activeModalWidget() != nullptr;
}

// Asks the presenter anew for the state of each toolbar item. The optional callback runs last and
// so sees the buttons already up to date.
void OVMainWindowController::updateWindow() {
  printerManagementItem_->setEnabled(
      presenter_.validateToolbarItem(OVMainWindowPresenter::ToolbarItem::PrinterManagement));
  printerInfoItem_->setEnabled(
      presenter_.validateToolbarItem(OVMainWindowPresenter::ToolbarItem::PrinterInfo));
  addPrinterItem_->setEnabled(presenter_.validateToolbarItem(OVMainWindowPresenter::ToolbarItem::AddPrinter));
  if (windowUpdated_) windowUpdated_();
}

void OVMainWindowController::makeKeyAndOrderFront() {
  // raise and activateWindow do not restore a minimized window, so that has to happen first.
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
}

// isHidden reports whether the bar itself was hidden. isVisible would also be false while the
// whole window is not on screen.
bool OVMainWindowController::isToolBarVisible() const { return !toolBar_->isHidden(); }
void OVMainWindowController::setToolBarVisible(bool visible) { toolBar_->setVisible(visible); }
bool OVMainWindowController::isStatusBarHidden() const { return statusBarView_->isHidden(); }
// This leaves the main view's geometry alone; the space is taken up or given back at the next
// layoutContent or setMainViewFrame.
void OVMainWindowController::setStatusBarHidden(bool hidden) { statusBarView_->setHidden(hidden); }

// Frames are kept with the origin at the bottom left of the window's content.
std::optional<OVFrame> OVMainWindowController::statusBarFrame() const {
  const QRect r = statusBarView_->geometry();
  // Qt measures y downwards from the top, so it is flipped here. In a content area 500 high, a bar
  // 24 high with its top at 476 gets y = 500 - 476 - 24 = 0.
  return OVFrame{double(r.x()), double(content_->height() - r.y() - r.height()), double(r.width()),
                 double(r.height())};
}

std::optional<OVFrame> OVMainWindowController::mainViewFrame() const {
  const QRect r = mainView_->geometry();
  return OVFrame{double(r.x()), double(content_->height() - r.y() - r.height()), double(r.width()),
                 double(r.height())};
}

void OVMainWindowController::setMainViewFrame(const OVFrame& frame) {
  // Reverses the flip made by mainViewFrame: with a content height of 500, y = 24 and height 476
  // give a top of 0. Fractions are cut off, as Qt geometry is in whole pixels.
  mainView_->setGeometry(int(frame.x), int(content_->height() - frame.y - frame.height), int(frame.width),
                         int(frame.height));
}

// The content's own layout when it is resized: the status bar along the bottom when shown, the
// main view above it.
void OVMainWindowController::layoutContent() {
  const int width = content_->width();
  const int height = content_->height();
  // The bar is placed even while hidden, so it is in the right spot when shown again.
  statusBarView_->setGeometry(0, height - kStatusBarHeight, width, kStatusBarHeight);
  const int bar = statusBarView_->isHidden() ? 0 : kStatusBarHeight;
  // A hidden bar takes no height, and the lower bound of 0 keeps a very small content area from
  // producing a negative height.
  mainView_->setGeometry(0, 0, width, std::max(0, height - bar));
}

bool OVMainWindowController::eventFilter(QObject* watched, QEvent* event) {
  // The content area already has its new size when this event arrives. The event is then passed
  // on, not consumed.
  if (watched == content_ && event->type() == QEvent::Resize) layoutContent();
  return QMainWindow::eventFilter(watched, event);
}

void OVMainWindowController::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange) {
    // The same event type reports both gaining and losing activation, so the present state decides
    // which call to make.
    if (isActiveWindow())
      presenter_.windowDidBecomeKey();
    else
      presenter_.windowDidResignKey();
  }
  QMainWindow::changeEvent(event);
}

void OVMainWindowController::closeEvent(QCloseEvent* event) {
  // The presenter is told before closeAllowed_ is asked, so it also hears of a close that is then
  // refused and may be told again at the next attempt. Without a callback the close is accepted.
  presenter_.windowWillClose();
  // When the termination was refused the console keeps running, with its window.
  if (closeAllowed_ && !closeAllowed_())
    event->ignore();
  else
    event->accept();
}

}  // namespace velmora::console::views
