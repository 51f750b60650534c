#pragma once
// The printer-status table's rows and columns as a Qt item model. Sorting follows the view's sort
// descriptors (the most recently clicked column first); the model never sorts by itself.
#include <QAbstractTableModel>
#include <set>
#include <string>
#include <vector>

#include "console/presenters/OVMainPresenterDelegates.h"

namespace velmora::console::views {

struct SortDescriptor {
  std::string key;  // a row key: "iconID", "printerName", ...
  bool ascending = true;
  bool operator==(const SortDescriptor&) const = default;
};

// The sort prototype of a column id; false for a column that cannot be sorted.
bool sortDescriptorForColumn(const std::string& columnId, SortDescriptor* descriptor);

class StatusTableModel : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Row changes are shown only at the next reload().
  std::vector<PrinterStatusRow>& rows() { return rows_; }
  const std::vector<PrinterStatusRow>& rows() const { return rows_; }
  void setColumns(std::vector<ColumnHeaderInfo> columns);
  const std::vector<ColumnHeaderInfo>& columns() const { return columns_; }
  void sortRows(const std::vector<SortDescriptor>& descriptors);
  // Adds a row to rows sorted by `descriptors` where sorting them again would put it, shown at once.
  void insertSortedRow(const PrinterStatusRow& row, const std::vector<SortDescriptor>& descriptors);
  void reload();
  // One row's cells changed in place (same printer, same position).
  void rowChanged(int row);
  int rowOfPrinter(uint32_t printerId) const;  // -1 when none

  // What a cell shows as text: the status lines joined, numbers as digits.
  static QString cellText(const PrinterStatusRow& row, const std::string& columnId, bool* known = nullptr);

 private:
  std::vector<PrinterStatusRow> rows_;
  std::vector<ColumnHeaderInfo> columns_;
  mutable std::set<std::string> reportedUnknownColumns_;  // each logged once, not at every repaint
};

}  // namespace velmora::console::views
