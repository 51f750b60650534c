#pragma once
// The console's modal alert, run through the installed alert service.
#include <string>
#include <vector>

namespace velmora::console {

class OVAlert {
 public:
  // style: 0 warning, 1 informational, 2 critical. Answers 1000 for the first button, 1001 for the
  // second, and so on; Return answers `defaultButton`, Escape the last button;
  // `informativeText` is the secondary text under the message.
  static int showAlert(const std::string& message, const std::vector<std::string>& buttonTitles, int style,
                       int defaultButton = 0, const std::string& informativeText = {});
  // A web page the browser could not be given: the operator gets its address to open by hand.
  static void showPageNotOpened(const std::string& address);
};

}  // namespace velmora::console
