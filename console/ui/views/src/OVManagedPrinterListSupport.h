#pragma once
// Helpers the printer-management windows share: localized texts, table rows, their order by header
// clicks, the selected printer kept across a redraw, and the fitting of a column's width.
#include <QString>
#include <QTableWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/presenters/OVPrinterManagementDelegates.h"

namespace velmora::console::views {

QString L(const char* key);
// The localized format with one argument substituted (the argument is never read as a format).
QString L(const char* key, const std::string& argument);
// Sorts rows by "printerName", "port" (by comparePort), "macAddr" or "status"; stable.
void sortRows(std::vector<OVPrinterRow>& rows, const std::string& key, bool ascending);

// The sorting of a printer table by its header: a click on a column sorts by it ascending, a
// further click on the same column reverses the order. Until the first click the rows keep the
// order they came in.
class HeaderSort {
 public:
  // keys: the row key of each column; reload redraws the table after a click.
  HeaderSort(QTableWidget& table, std::vector<std::string> keys, std::function<void()> reload);
  void sortBy(int column, bool ascending);
  void apply(std::vector<OVPrinterRow>& rows) const;

 private:
  QTableWidget& table_;
  std::vector<std::string> keys_;
  std::function<void()> reload_;
  int column_ = -1;
  bool ascending_ = true;
};

// The printer id of the table's selected row; none when no row of the list is selected.
std::optional<uint32_t> selectedPrinterId(const QTableWidget& table, const std::vector<OVPrinterRow>& rows);
// Selects the first row carrying the printer id, alone; its index, or -1 when no row carries it.
int selectPrinterRow(QTableWidget& table, const std::vector<OVPrinterRow>& rows, uint32_t printerId);

// Redraws a table of found or imported printers (a tick and the name, then the port, and the
// remark in a third column when the table has one) in the order of its header, the selected
// printer staying selected.
void showTickedPrinters(QTableWidget& table, std::vector<OVPrinterRow>& rows, const HeaderSort& sort);

// A read-only, selectable plain-text cell.
QTableWidgetItem* textItem(const std::string& text);
// The widest of the texts in the table's font.
double widestText(const QTableWidget& table, const std::vector<std::string>& texts);
// Opens the column at its fitted width (ui::adjustColumnWidth) and lets the user widen it to the
// fitted maximum.
void adjustColumnWidth(QTableWidget& table, int column, double textWidth, double defaultWidth,
                       double maxWidth);
// Changes only the column's largest width (ui::adjustMaxColumnWidth); it keeps its width unless
// that is beyond the new largest one.
void adjustMaxColumnWidth(QTableWidget& table, int column, double textWidth, double defaultWidth,
                          double maxWidth);
// The largest width the user may give the column (the header's own limit when none was set).
int maximumColumnWidth(const QTableWidget& table, int column);
// The first n UTF-16 units of a text, never splitting a surrogate pair.
QString cutAtCharacter(const QString& text, int units);

}  // namespace velmora::console::views
