/*
 * Keeps the last closing sheet; its text stays readable after endClosingSheet, which clears just
 * the shown flag.
 */
#include "monitor/testing/recording_monitor_view.h"

namespace velmora::monitor::testing {

void RecordingMonitorView::showClosingSheet(CDrennikMainViewController&, const std::string& title,
                                            const std::string& message) {
  sheet = title + "|" + message;
  sheetShown = true;
}

}  // namespace velmora::monitor::testing
