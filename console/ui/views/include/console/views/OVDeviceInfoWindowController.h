#pragma once
// The printer information panel: one printer's identity and its current errors and warnings
// with their icons. Filled by the main presenter and run modally.
#include <QDialog>
#include <QIcon>

#include "console/presenters/OVMainPresenter.h"

class QTableWidget;

namespace velmora::console::views {

class OVDeviceInfoWindowController : public QDialog {
 public:
  // The status column's default and largest fitted width.
  static constexpr double kColumnDeviceInfoStatusDefaultWidth = 276.0;
  static constexpr double kColumnDeviceInfoStatusDefaultMaxWidth = 500.0;

  explicit OVDeviceInfoWindowController(const DeviceInfoPanelValues& values, QWidget* parent = nullptr);

  // Icon id 1 "Image_ServiceCall", 2 "Image_Stop", 3 "Image_Caution", 4 "Image_Guide", 7 (being
  // read) "Image_Reading", 8 (not read) "Image_NotRead"; any other id (busy 5, other 6) has none.
  // The printer-status tab shows the same.
  static QIcon getStatusIconImageWithIconID(int iconId);

  // Runs the panel modally (through the dialog runner) and closes it.
  static void runModal(const DeviceInfoPanelValues& values, QWidget* parent = nullptr);

  QTableWidget* tableView() const { return tableView_; }

 private:
  void adjustStatusColumnWidth();

  DeviceInfoPanelValues values_;
  QTableWidget* tableView_ = nullptr;
};

}  // namespace velmora::console::views
