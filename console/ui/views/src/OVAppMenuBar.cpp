#include "views/OVAppMenuBar.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "platform/qt/qt_ui.h"

using velmora::platform::qt::plainText;

OVAppMenuBar::OVAppMenuBar(MenuPresenter& presenter, QMainWindow& window,
                           std::function<void()> requestTerminate, std::function<void()> showAbout)
    : QObject(&window),
      presenter_(presenter),
      window_(window),
      requestTerminate_(std::move(requestTerminate)),
      showAbout_(std::move(showAbout)) {
  presenter_.attachView(this);
  QMenuBar* bar = window_.menuBar();
  bar->setObjectName("mainMenu");
  for (const MenuSpec& spec : MenuPresenter::menus()) {
    QMenu* menu = bar->addMenu(plainText(presenter_.menuTitle(spec)));
    menu->setObjectName(QStringLiteral("menu%1").arg(spec.tag));
    menus_.emplace_back(spec.tag, menu);
    connect(menu, &QMenu::aboutToShow, this, [this] {
      presenter_.menuWillOpen();
      refresh();
    });
    for (const MenuItemSpec& item : spec.items) {
      QMenu* into = menu;
      if (item.inFilterSubmenu) {
        if (!mediaListFilterMenu_) {
          mediaListFilterMenu_ = menu->addMenu(plainText(presenter_.filterSubmenuTitle()));
          mediaListFilterMenu_->setObjectName("mediaListFilterMenu");
        }
        into = mediaListFilterMenu_;
      }
      if (item.command == MenuCommand::Separator) {
        into->addSeparator();
        continue;
      }
      QAction* action = into->addAction(plainText(presenter_.itemTitle(item)));
      action->setObjectName(QString::fromLatin1(item.objectName));
      action->setData(item.tag);
      if (item.command == MenuCommand::Quit) action->setShortcut(QKeySequence::Quit);
      if (item.command == MenuCommand::About) action->setMenuRole(QAction::AboutRole);
      connect(action, &QAction::triggered, this, [this, spec = &item] { presenter_.perform(*spec); });
      items_.push_back({&item, action});
    }
  }
  refresh();
}

void OVAppMenuBar::refresh() {
  for (const Item& item : items_) {
    const MenuItemState state = presenter_.state(*item.spec);
    item.action->setCheckable(state.checkable);
    item.action->setChecked(state.checked);
    item.action->setEnabled(state.enabled);
    item.action->setVisible(state.visible);
  }
}

QMenu* OVAppMenuBar::menuWithTag(int tag) const {
  for (const auto& [menuTag, menu] : menus_)
    if (menuTag == tag) return menu;
  return nullptr;
}

QAction* OVAppMenuBar::action(const char* objectName) const {
  for (const Item& item : items_)
    if (item.action->objectName() == QLatin1String(objectName)) return item.action;
  return nullptr;
}

void OVAppMenuBar::showAboutPanel() {
  if (showAbout_) showAbout_();
}

void OVAppMenuBar::hideApplication() { window_.showMinimized(); }

void OVAppMenuBar::requestTerminate() {
  if (requestTerminate_) requestTerminate_();
}
