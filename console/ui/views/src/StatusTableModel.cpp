/*
 * Holds the printer status rows and presents them to a Qt table, with columns chosen at run time
 * by id. One table, prototypes(), links each column id to the row value it sorts by and the way
 * that value is compared. sortRows() and insertSortedRow() share the test in rowPrecedes(), so a
 * row inserted alone lands where a full sort would put it. Changes made to rows_ without a model
 * signal, including a sort, need reload() or rowChanged() before views follow them.
 */
#include "console/views/StatusTableModel.h"

#include <QCollator>
#include <algorithm>
#include <map>

#include "Logger/LogEntry.h"
#include "console/presenters/ColumnWidth.h"
#include "console/views/OVDeviceInfoWindowController.h"
#include "platform/qt/qt_ui.h"

namespace velmora::console::views {

namespace {

enum class Comparison { Number, Text, Localized };

struct Prototype {
  const char* key;
  Comparison comparison;
};

// The outer key is the column id, the inner one the sort key. They differ only for the icon
// column, which sorts by iconID.
const std::map<std::string, Prototype>& prototypes() {
  static const std::map<std::string, Prototype> table = {
      {"icon", {"iconID", Comparison::Number}},
      {"printerName", {"printerName", Comparison::Localized}},
      {"port", {"port", Comparison::Text}},
      {"occurredNum", {"occurredNum", Comparison::Number}},
      {"productName", {"productName", Comparison::Localized}},
      {"deviceLocation", {"deviceLocation", Comparison::Localized}},
      {"firmVersion", {"firmVersion", Comparison::Text}},
      {"serialNumber", {"serialNumber", Comparison::Text}},
      {"status", {"status", Comparison::Localized}},
  };
  return table;
}

// Searches by sort key, not column id, because descriptors carry the key. An unknown key compares
// as Text, and textOf() then gives an empty string for both rows, so it leaves their order alone.
Comparison comparisonOfKey(const std::string& key) {
  for (const auto& [column, prototype] : prototypes())
    if (key == prototype.key) return prototype.comparison;
  return Comparison::Text;
}

const std::string& textOf(const PrinterStatusRow& row, const std::string& key) {
  // Static, so that the reference returned for an unknown key stays valid.
  static const std::string none;
  if (key == "printerName") return row.printerName;
  if (key == "port") return row.port;
  if (key == "status") return row.status;
  if (key == "productName") return row.productName;
  if (key == "deviceLocation") return row.deviceLocation;
  if (key == "firmVersion") return row.firmVersion;
  if (key == "serialNumber") return row.serialNumber;
  return none;
}

long long numberOf(const PrinterStatusRow& row, const std::string& key) {
  if (key == "iconID") return row.iconID;
  if (key == "occurredNum") return row.occurredNum ? *row.occurredNum : -1;  // not read: before 0
  return 0;
}

// The order a person expects of names: letters without regard to case, runs of digits by value
// ("printer 2" before "printer 10"), then the locale's order to break ties.
int naturalCompare(const QString& a, const QString& b, const QCollator& collator) {
  qsizetype i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i].isDigit() && b[j].isDigit()) {
      // Leading zeros are skipped, so "007" and "7" have equal value here and only the final
      // comparison can separate them.
      qsizetype x = i, y = j;
      while (x < a.size() && a[x] == u'0') ++x;
      while (y < b.size() && b[y] == u'0') ++y;
      qsizetype xe = x, ye = y;
      while (xe < a.size() && a[xe].isDigit()) ++xe;
      while (ye < b.size() && b[ye].isDigit()) ++ye;
      // Without leading zeros the longer run is the larger number: for "2" and "10" the lengths
      // are 1 and 2, so 2 comes first. Nothing is converted to an integer, so long runs cannot
      // overflow.
      if (xe - x != ye - y) return xe - x < ye - y ? -1 : 1;
      // Runs of equal length compare digit by digit, which matches their value: "12" comes before
      // "15".
      const int digits = QStringView(a).mid(x, xe - x).compare(QStringView(b).mid(y, ye - y));
      if (digits != 0) return digits < 0 ? -1 : 1;
      i = xe;
      j = ye;
      continue;
    }
    const QChar ca = a[i].toCaseFolded(), cb = b[j].toCaseFolded();
    if (ca != cb) {
      const int order = collator.compare(QString(ca), QString(cb));
      if (order != 0) return order;
      // The collator may call two different letters equal; their code values then decide.
      return ca < cb ? -1 : 1;
    }
    ++i;
    ++j;
  }
  // One text is the start of the other up to here, and the shorter one goes first.
  if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
  return collator.compare(a, b);
}

}  // namespace

// Returns false for an unknown column and leaves descriptor untouched. A null descriptor is
// allowed, to ask only whether the column can be sorted. A new descriptor starts ascending.
bool sortDescriptorForColumn(const std::string& columnId, SortDescriptor* descriptor) {
  const auto found = prototypes().find(columnId);
  if (found == prototypes().end()) return false;
  if (descriptor) *descriptor = {found->second.key, true};
  return true;
}

int StatusTableModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is a cell, and cells have no children in a flat table.
  return parent.isValid() ? 0 : int(rows_.size());
}
int StatusTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(columns_.size());
}

// Gives the text of one cell. An empty result alone does not tell an unknown column from an empty
// value, so known reports that; it may be null.
QString StatusTableModel::cellText(const PrinterStatusRow& row, const std::string& columnId, bool* known) {
  if (known) *known = true;
  if (columnId == "occurredNum") return row.occurredNum ? QString::number(*row.occurredNum) : QString();
  if (columnId == "status")
    return velmora::platform::qt::plainText(velmora::console::joinedLines(row.status));
  if (columnId == "printerName" || columnId == "port" || columnId == "productName" ||
      columnId == "deviceLocation" || columnId == "firmVersion" || columnId == "serialNumber")
    return velmora::platform::qt::plainText(textOf(row, columnId));
  // The icon column is known but has no text, only a decoration.
  if (known) *known = columnId == "icon";
  return QString();
}

QVariant StatusTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(rows_.size()) || index.column() >= int(columns_.size()))
    return {};
  const PrinterStatusRow& row = rows_[size_t(index.row())];
  const std::string& id = columns_[size_t(index.column())].id;
  if (id == "icon") {
    if (role == Qt::DecorationRole) {
      const QIcon icon = OVDeviceInfoWindowController::getStatusIconImageWithIconID(row.iconID);
      return icon.isNull() ? QVariant() : QVariant(icon);
    }
    return {};
  }
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
    bool known = false;
    const QString text = cellText(row, id, &known);
    // A column the settings name but the table lacks: said the first time a cell of it is drawn.
    if (!known && role == Qt::DisplayRole && reportedUnknownColumns_.insert(id).second)
      VELMORA_APPLOG_E(0, "illegal column identifier received. [%s]", id.c_str());
    return known ? QVariant(text) : QVariant();
  }
  return {};
}

QVariant StatusTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= int(columns_.size()))
    return {};
  return velmora::platform::qt::plainText(columns_[size_t(section)].name);
}

void StatusTableModel::setColumns(std::vector<ColumnHeaderInfo> columns) {
  beginResetModel();
  columns_ = std::move(columns);
  endResetModel();
}

namespace {

QCollator rowCollator() {
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  return collator;
}

// The first descriptor that finds a difference decides; later ones only break ties. Rows equal in
// all of them give false both ways, as the standard algorithms require of a strict order.
bool rowPrecedes(const PrinterStatusRow& a, const PrinterStatusRow& b,
                 const std::vector<SortDescriptor>& descriptors, const QCollator& collator) {
  for (const SortDescriptor& descriptor : descriptors) {
    int order = 0;
    switch (comparisonOfKey(descriptor.key)) {
      case Comparison::Number: {
        const long long x = numberOf(a, descriptor.key), y = numberOf(b, descriptor.key);
        order = x < y ? -1 : x > y ? 1 : 0;
        break;
      }
      case Comparison::Text: order = textOf(a, descriptor.key).compare(textOf(b, descriptor.key)); break;
      case Comparison::Localized:
        order = naturalCompare(QString::fromStdString(textOf(a, descriptor.key)),
                               QString::fromStdString(textOf(b, descriptor.key)), collator);
        break;
    }
    // Descending reverses the test instead of negating the result, so equal rows still never
    // precede each other.
    if (order != 0) return descriptor.ascending ? order < 0 : order > 0;
  }
  return false;
}

}  // namespace

// Stable, so rows that compare equal keep their previous order. No model signal is sent here; call
// reload() afterwards to refresh the views.
void StatusTableModel::sortRows(const std::vector<SortDescriptor>& descriptors) {
  if (descriptors.empty()) return;
  const QCollator collator = rowCollator();
  std::stable_sort(rows_.begin(), rows_.end(), [&](const PrinterStatusRow& a, const PrinterStatusRow& b) {
    return rowPrecedes(a, b, descriptors, collator);
  });
}

void StatusTableModel::insertSortedRow(const PrinterStatusRow& row,
                                       const std::vector<SortDescriptor>& descriptors) {
  // After equal rows, where a stable sort of the rows with this one appended would put it.
  const QCollator collator = rowCollator();
  // The binary search needs rows_ already sorted by these same descriptors. With no descriptors
  // nothing precedes anything, so the search returns the end and the row is appended.
  const auto at = std::upper_bound(rows_.begin(), rows_.end(), row,
                                   [&](const PrinterStatusRow& a, const PrinterStatusRow& b) {
                                     return rowPrecedes(a, b, descriptors, collator);
                                   });
  const int position = int(at - rows_.begin());
  // Views must be told before the vector changes and again after it. The position is taken
  // beforehand because insert() can invalidate the iterator.
  beginInsertRows(QModelIndex(), position, position);
  rows_.insert(at, row);
  endInsertRows();
}

// An empty reset: it makes views read everything again after rows_ was changed directly, and they
// drop their selection.
void StatusTableModel::reload() {
  beginResetModel();
  endResetModel();
}

void StatusTableModel::rowChanged(int row) {
  // With no columns the last column would be -1, which gives no valid index to signal.
  if (row < 0 || row >= int(rows_.size()) || columns_.empty()) return;
  emit dataChanged(index(row, 0), index(row, int(columns_.size()) - 1));
}

// Returns the first row with this id, or -1. The position holds only until the rows are next
// sorted or inserted into.
int StatusTableModel::rowOfPrinter(uint32_t printerId) const {
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].printerID == printerId) return int(i);
  return -1;
}

}  // namespace velmora::console::views
