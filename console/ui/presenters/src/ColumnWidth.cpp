/*
 * Derives list column widths from the widest text, measured by a function the caller supplies
 * after line feeds are removed.
 */
#include "console/presenters/ColumnWidth.h"

#include <algorithm>

namespace velmora::console {

namespace {
constexpr double kTextPadding = 10.0;
}

std::string joinedLines(const std::string& text) {
  std::string joined;
  joined.reserve(text.size());
  for (char c : text)
    if (c != '\n') joined += c;
  return joined;
}

double maxWidthForTexts(const std::vector<std::string>& texts,
                        const std::function<double(const std::string&)>& measure) {
  double widest = 0.0;
  for (const std::string& text : texts) widest = std::max(widest, measure(joinedLines(text)));
  return widest;
}

// The maximum is raised to the fitted width when needed, so the column can show its widest text:
// text 120, default 100 and maximum 125 give 130 for both.
ColumnWidthLimits adjustColumnWidth(const ColumnWidthLimits& current, double textWidth, double defaultWidth,
                                    double maxWidth) {
  const double fitted = std::max(textWidth + kTextPadding, defaultWidth);
  return {current.minWidth, std::max(fitted, maxWidth), fitted};
}

double adjustMaxColumnWidth(double textWidth, double defaultWidth, double maxWidth) {
  return std::max(std::max(textWidth + kTextPadding, defaultWidth), maxWidth);
}

}  // namespace velmora::console
