/*
 * Turns the presenter's static menu table into Qt menus and actions and keeps them in step with
 * the presenter. A triggered action goes to the presenter with its table entry; in return this
 * object is the presenter's view and carries out the window-side requests: showing the About
 * panel, minimizing and terminating. Titles are set once during construction, while check marks,
 * enabling and visibility are fetched again by refresh(), at the end of construction and each time
 * a menu is about to open.
 */
#include "console/views/OVAppMenuBar.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "platform/qt/qt_ui.h"

namespace velmora::console::views {

using velmora::platform::qt::plainText;
using velmora::platform::qt::withMnemonic;

namespace {

// The Linux desktop's key equivalents of the commands that have one, whatever the platform theme says.
QKeySequence keyEquivalent(MenuCommand command) {
  // A command without a case gets an empty sequence, which leaves its action without a shortcut.
  switch (command) {
    case MenuCommand::Quit: return QKeySequence(Qt::CTRL | Qt::Key_Q);
    case MenuCommand::Preferences: return QKeySequence(Qt::CTRL | Qt::Key_Comma);
    case MenuCommand::OnlineHelp: return QKeySequence(Qt::Key_F1);
    case MenuCommand::UpdatePrinterList: return QKeySequence(Qt::Key_F5);
    default: return {};
  }
}

}  // namespace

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
  // The table is walked by reference because items_ and the triggered handlers keep pointers to
  // its entries; it must therefore outlive this object.
  for (const MenuSpec& spec : MenuPresenter::menus()) {
    QMenu* menu = bar->addMenu(withMnemonic(plainText(presenter_.menuTitle(spec)), spec.mnemonic));
    menu->setObjectName(QStringLiteral("menu%1").arg(spec.tag));
    menus_.emplace_back(spec.tag, menu);
    // The presenter is told first, so the states that refresh() then reads can take the opening
    // into account. Between openings the actions keep the last states, and these also decide
    // whether a shortcut works: Qt ignores the shortcut of a disabled action.
    connect(menu, &QMenu::aboutToShow, this, [this] {
      presenter_.menuWillOpen();
      refresh();
    });
    for (const MenuItemSpec& item : spec.items) {
      QMenu* into = menu;
      if (item.inFilterSubmenu) {
        // The submenu is created at the first item that belongs to it, which fixes its place in
        // the menu. Later items of the filter go into the same submenu.
        if (!mediaListFilterMenu_) {
          mediaListFilterMenu_ = menu->addMenu(withMnemonic(plainText(presenter_.filterSubmenuTitle()),
                                                            MenuPresenter::kFilterSubmenuMnemonic));
          mediaListFilterMenu_->setObjectName("mediaListFilterMenu");
        }
        into = mediaListFilterMenu_;
      }
      // Separators are not entered in items_, so refresh() does not ask the presenter for their
      // state.
      if (item.command == MenuCommand::Separator) {
        into->addSeparator();
        continue;
      }
      QAction* action = into->addAction(withMnemonic(plainText(presenter_.itemTitle(item)), item.mnemonic));
      action->setObjectName(QString::fromLatin1(item.objectName));
      action->setData(item.tag);
      action->setShortcut(keyEquivalent(item.command));
      if (item.command == MenuCommand::About) action->setMenuRole(QAction::AboutRole);
      // Captures the address of the table entry and not of the loop variable's scope, so it stays
      // usable after the loop.
      connect(action, &QAction::triggered, this, [this, spec = &item] { presenter_.perform(*spec); });
      items_.push_back({&item, action});
    }
  }
  refresh();
}

// Checkable comes before checked, because a check mark counts only on a checkable action. Changing
// the mark emits toggled and not triggered, so a refresh cannot run a command.
void OVAppMenuBar::refresh() {
  for (const Item& item : items_) {
    const MenuItemState state = presenter_.state(*item.spec);
    item.action->setCheckable(state.checkable);
    item.action->setChecked(state.checked);
    item.action->setEnabled(state.enabled);
    item.action->setVisible(state.visible);
  }
}

// Null when no menu has this tag.
QMenu* OVAppMenuBar::menuWithTag(int tag) const {
  for (const auto& [menuTag, menu] : menus_)
    if (menuTag == tag) return menu;
  return nullptr;
}

// Finds an action by the object name from the menu table; null when there is none. Separators
// cannot be found this way.
QAction* OVAppMenuBar::action(const char* objectName) const {
  for (const Item& item : items_)
    if (item.action->objectName() == QLatin1String(objectName)) return item.action;
  return nullptr;
}

void OVAppMenuBar::showAboutPanel() {
  // Both callbacks given to the constructor may be empty; the request is then ignored.
  if (showAbout_) showAbout_();
}

void OVAppMenuBar::hideApplication() { window_.showMinimized(); }

void OVAppMenuBar::requestTerminate() {
  if (requestTerminate_) requestTerminate_();
}

}  // namespace velmora::console::views
