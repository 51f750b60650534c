#pragma once
// Helpers the printer-management windows share: localized texts, table rows and their order.
#include <QString>
#include <QTableWidget>
#include <string>
#include <vector>

#include "presenters/OVPrinterManagementDelegates.h"

namespace velmora::views::management {

QString L(const char* key);
// The localized format with one argument substituted (the argument is never read as a format).
QString L(const char* key, const std::string& argument);
// Sorts rows by "printerName" (column 0) or "port" (column 1, by comparePort); stable.
void sortRows(std::vector<OVPrinterRow>& rows, const std::string& key, bool ascending);
// A read-only, selectable plain-text cell.
QTableWidgetItem* textItem(const std::string& text);
// Width of the widest text of a column, fitted between a default and a maximum width.
int fittedWidth(const QTableWidget& table, const std::vector<QString>& texts, int defaultWidth, int maxWidth);
// The first n UTF-16 units of a text, never splitting a surrogate pair.
QString cutAtCharacter(const QString& text, int units);

}  // namespace velmora::views::management
