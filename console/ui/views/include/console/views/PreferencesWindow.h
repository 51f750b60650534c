#pragma once
// The column preferences window: the offered columns with a check box each, up and down, the
// built-in set, OK and Cancel. Passive over CPreferencesPresenter.
#include <QDialog>
#include <map>
#include <string>
#include <vector>

#include "console/presenters/PreferencesPresenter.h"

class QTableWidget;

namespace velmora::console {

class CAppRunTimeInfo;

}  // namespace velmora::console

namespace velmora::console::views {

class CPreferencesWindowController : public QDialog, public IPreferencesViewDelegate {
 public:
  struct Row {
    std::string id, name;
    bool state = false;
    bool enabled = true;
  };

  explicit CPreferencesWindowController(QWidget* parent = nullptr);

  // Sets the labels and asks the presenter for the list (the window has loaded).
  void windowDidLoad();
  // Makes the window and its presenter, runs it modally; 1 for OK, 0 for Cancel.
  static int runModal(CAppRunTimeInfo& runTimeInfo, const CAppSpec::DispItems& defaults,
                      const std::map<std::string, std::string>& names, QWidget* parent = nullptr);

  // IPreferencesViewDelegate
  void setPresenter(CPreferencesPresenter* presenter) override { m_pPresenter = presenter; }
  bool InsertDispItem(const std::string& id, const std::string& name, bool display, bool fixedDisp) override;
  bool GetViewTabItemSetting(std::vector<std::pair<std::string, bool>>* items) override;
  void ClearViewTabList() override;

  bool ReorderListItem(int index, int newIndex);
  void pushUpButton();
  void pushDownButton();
  void pushDefaultButton();
  void pushOKButton();
  void pushCancelButton();
  const std::vector<Row>& rows() const { return dipsItems; }

 private:
  void reloadList();
  void changeDisplaySetting(int row, bool on);
  int selectedRow() const;

  CPreferencesPresenter* m_pPresenter = nullptr;
  std::vector<Row> dipsItems;
  QTableWidget* tableView_ = nullptr;
};

}  // namespace velmora::console::views
