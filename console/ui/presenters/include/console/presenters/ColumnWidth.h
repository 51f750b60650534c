#pragma once
// Fitting a table column to the widest text of a list, as pure functions over widths the view
// measures (the view passes its font's measure).
#include <functional>
#include <string>
#include <vector>

namespace velmora::console {

struct ColumnWidthLimits {
  double minWidth = 0;
  double maxWidth = 0;
  double width = 0;
  bool operator==(const ColumnWidthLimits&) const = default;
};

// The widest of the texts once their line breaks are removed; 0 for none.
double maxWidthForTexts(const std::vector<std::string>& texts,
                        const std::function<double(const std::string&)>& measure);

// The column opens at f = max(textWidth + 10, defaultWidth), may widen to max(f, maxWidth) and
// keeps its former minimum.
ColumnWidthLimits adjustColumnWidth(const ColumnWidthLimits& current, double textWidth, double defaultWidth,
                                    double maxWidth);
// Only the largest width changes: max(max(textWidth + 10, defaultWidth), maxWidth).
double adjustMaxColumnWidth(double textWidth, double defaultWidth, double maxWidth);

// The text with every "\n" removed (the lines joined without separator).
std::string joinedLines(const std::string& text);

}  // namespace velmora::console
