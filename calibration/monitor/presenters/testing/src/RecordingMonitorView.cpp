/*
 * Records the closing sheet for presenter tests, setting text and flag together; a later sheet
 * replaces the earlier.
 */
#include "monitor/RecordingMonitorView.h"

namespace velmora::monitor::testing {

void RecordingMonitorView::showClosingSheet(CDrennikMainViewController&, const std::string& title,
                                            const std::string& message) {
  sheet = title + "|" + message;
  sheetShown = true;
}

}  // namespace velmora::monitor::testing
