#pragma once
// The console's menu bar on the main window, built from the menu presenter's menus: each menu
// re-reads its items' enabled and check-mark state whenever it is about to open.
#include <QObject>
#include <functional>
#include <vector>

#include "console/presenters/MenuPresenter.h"

class QAction;
class QMainWindow;
class QMenu;

namespace velmora::console::views {

class OVAppMenuBar : public QObject, public MenuView {
 public:
  OVAppMenuBar(MenuPresenter& presenter, QMainWindow& window, std::function<void()> requestTerminate,
               std::function<void()> showAbout);

  void refresh();  // every item's state from the presenter
  QMenu* menuWithTag(int tag) const;
  QMenu* mediaListFilterMenu() const { return mediaListFilterMenu_; }
  QAction* action(const char* objectName) const;

  // MenuView
  void showAboutPanel() override;
  void hideApplication() override;
  void requestTerminate() override;

 private:
  struct Item {
    const MenuItemSpec* spec;
    QAction* action;
  };
  MenuPresenter& presenter_;
  QMainWindow& window_;
  std::function<void()> requestTerminate_;
  std::function<void()> showAbout_;
  std::vector<Item> items_;
  std::vector<std::pair<int, QMenu*>> menus_;
  QMenu* mediaListFilterMenu_ = nullptr;
};

}  // namespace velmora::console::views
