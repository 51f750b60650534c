#pragma once
// The media status panel: the calibration state of the medium chosen in the calibration tab's
// media list. The values are set before it runs; OK ends it with 1.
#include <QDialog>
#include <cstdint>
#include <string>

class QLabel;
class QProgressBar;

namespace velmora::console::views {

class OVMediaStatusWindowController : public QDialog {
 public:
  explicit OVMediaStatusWindowController(QWidget* parent = nullptr);

  void setPaperType(const std::string& text);
  void setPaper(const std::string& text);
  void setDateTime(const std::string& text);
  void setCalibrationProgress(int64_t level);  // shown 0 to 100

  void pushOKButton();

 private:
  QLabel* paperType_;
  QLabel* paper_;
  QLabel* dateTime_;
  QProgressBar* calibrationProgress_;
};

}  // namespace velmora::console::views
