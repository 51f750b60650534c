#pragma once
// The modal progress window: an indeterminate indicator and a text, shown while communication ends.
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <functional>

namespace velmora::console::views {

class OVProgressWindowController : public QDialog {
 public:
  explicit OVProgressWindowController(QWidget* parent = nullptr);
  ~OVProgressWindowController() override;

  QString windowTitleText() const { return windowTitle(); }
  void setWindowTitleText(const QString& title) { setWindowTitle(title); }
  QString windowText() const { return text_->text(); }
  void setWindowText(const QString& text) { text_->setText(text); }
  QProgressBar* progressIndicator() const { return progressIndicator_; }

  // Shows the window modal to the application (closing it is the caller's business) and keeps the
  // session running while `keepRunning` answers true.
  void runModalWhile(const std::function<bool()>& keepRunning);

 protected:
  void reject() override {}  // Escape does not end the wait
  void closeEvent(QCloseEvent* event) override;

 private:
  QLabel* text_;
  QProgressBar* progressIndicator_;
};

}  // namespace velmora::console::views
