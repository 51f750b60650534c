#pragma once
// The printer information panel: one printer's identity and its current errors and warnings
// with their icons. Filled by the main presenter and run modally.
#include <QDialog>

#include "presenters/OVMainPresenter.h"

class QTableWidget;

class OVDeviceInfoWindowController : public QDialog {
 public:
  // The status column's default and largest fitted width.
  static constexpr double kColumnDeviceInfoStatusDefaultWidth = 276.0;
  static constexpr double kColumnDeviceInfoStatusDefaultMaxWidth = 500.0;

  explicit OVDeviceInfoWindowController(const DeviceInfoPanelValues& values, QWidget* parent = nullptr);

  // Runs the panel modally (through the dialog runner) and closes it.
  static void runModal(const DeviceInfoPanelValues& values, QWidget* parent = nullptr);

  QTableWidget* tableView() const { return tableView_; }

 private:
  void adjustStatusColumnWidth();

  DeviceInfoPanelValues values_;
  QTableWidget* tableView_ = nullptr;
};
