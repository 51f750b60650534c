/*
 * Declares a Qt widget that doubles as the presenter's view. User actions leave through
 * presenter_, and the presenter answers through the overridden setters, whose controller argument
 * stays unnamed because the window holds its own pointer. The progress dialog is reused for each
 * check, and closing ends in a single call of the closed callback.
 */
#pragma once
// The runner's window: the printer, the media and input-bin pop-ups, the message area and the
// three buttons, with the window-modal progress dialog of the printer checks. Passive: every
// action goes to the presenter, which sets what the window shows.

#include <QWidget>
#include <functional>
#include <memory>

#include "runner/presenters/CalibMainViewController.h"
#include "runner/presenters/runner_views.h"

class QComboBox;
class QDialog;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace velmora::runner::views {

class RunnerWindow : public QWidget, public IRunnerMainView {
 public:
  explicit RunnerWindow(QWidget* parent = nullptr);
  ~RunnerWindow() override;

  // The window shares ownership of the presenter. Until one is set, clicks and pop-up choices do
  // nothing, since each handler tests the pointer first.
  void setPresenter(std::shared_ptr<CCalibMainViewController> presenter) {
    presenter_ = std::move(presenter);
  }
  // Called once the window has closed, whatever closed it.
  void setOnClosed(std::function<void()> onClosed) { onClosed_ = std::move(onClosed); }

  void setFixedTexts(CCalibMainViewController*, const RunnerFixedTexts& texts) override;
  void setWindowTitle(CCalibMainViewController*, const std::string& title) override;
  void setModelName(CCalibMainViewController*, const std::string& model) override;
  void setMessage(CCalibMainViewController*, const std::string& message) override;
  void setOkEnabled(CCalibMainViewController*, bool enabled) override;
  void setCautionHidden(CCalibMainViewController*, bool hidden) override;
  void setMediaEntries(CCalibMainViewController*, const std::vector<std::string>& titles,
                       int selected) override;
  void setMediaEnabled(CCalibMainViewController*, bool enabled) override;
  void setInputBinEntries(CCalibMainViewController*, const std::vector<std::string>& titles,
                          int selected) override;
  void setInputBinEnabled(CCalibMainViewController*, bool enabled) override;
  void presentProgress(CCalibMainViewController*, const std::string& text) override;
  void dismissProgress(CCalibMainViewController*) override;
  void closeWindow(CCalibMainViewController*) override;

  // Borrowed: the dialog is built with this window as its parent, so callers must not delete it.
  QDialog* progressView() const { return progressView_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  std::shared_ptr<CCalibMainViewController> presenter_;
  std::function<void()> onClosed_;
  // The raw widget pointers are filled in the constructor and owned through Qt's parent-child
  // tree, not by this class.
  QLabel* guidTextField_;
  QLabel* printerNameLabel_;
  QLabel* modelNameTextField_;
  QLabel* mediaLabel_;
  QComboBox* mediaIDSelectBox_;
  QLabel* inputBinLabel_;
  QComboBox* inputBinSelectBox_;
  QLabel* confirmationMessageLabel_;
  QPlainTextEdit* messageTextView_;
  QLabel* cautionTextField_;
  QPushButton* okButton_;
  QPushButton* cancelButton_;
  QPushButton* calibrationButton_;
  QDialog* progressView_;
  QLabel* messageField_;
  QProgressBar* indicator_;
  // Becomes true only when a callback is about to run, so a close without one leaves it false.
  bool closedOnce_ = false;
};

}  // namespace velmora::runner::views
