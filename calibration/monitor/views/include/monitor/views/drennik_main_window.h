#pragma once
// The monitor's only window, built in code: the job table, the cancel and reload buttons, the
// small progress indicator, the application menu and the closing sheet. A passive view of
// CDrennikMainViewController.

#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>

#include "monitor/presenters/DrennikMainViewController.h"

namespace velmora::monitor::views {

class CDrennikMainWindow : public QMainWindow, public IDrennikMainView {
 public:
  CDrennikMainWindow();
  ~CDrennikMainWindow() override;
  void setController(CDrennikMainViewController* controller) { controller_ = controller; }
  // From now on the window may close (the application ends).
  void allowClose() { closeAllowed_ = true; }
  // The Quit and About items of the application menu.
  QAction* quitAction() const { return quitAction_; }

  // ---- IDrennikMainView ----
  void setLocalizableStrings(CDrennikMainViewController& controller,
                             const DrennikWindowTexts& texts) override;
  void reloadTable(CDrennikMainViewController& controller) override;
  void setCancelButtonEnabled(CDrennikMainViewController& controller, bool enabled) override;
  void selectRow(CDrennikMainViewController& controller, int row) override;
  void setUpdatingProgressVisible(CDrennikMainViewController& controller, bool visible) override;
  void showClosingSheet(CDrennikMainViewController& controller, const std::string& title,
                        const std::string& message) override;
  void endClosingSheet(CDrennikMainViewController& controller) override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void headerClicked(int section);
  void selectionChanged();

  CDrennikMainViewController* controller_ = nullptr;
  QTableWidget* calibrationTableView_;
  QPushButton* cancelButton_;
  QPushButton* reloadButton_;
  QProgressBar* updatingProgressView_;
  QDialog* endProcessingProgress_;
  QProgressBar* indicator_;
  QLabel* messageField_;
  QAction* aboutAction_;
  QAction* quitAction_;
  QMenu* applicationMenu_;
  int sortSection_ = -1;
  bool sortAscending_ = true;
  bool closeAllowed_ = false;
  bool reloading_ = false;
};

}  // namespace velmora::monitor::views
