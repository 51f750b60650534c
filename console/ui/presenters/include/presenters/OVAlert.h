#pragma once
// The console's modal alert, run through the installed alert service.
#include <string>
#include <vector>

class OVAlert {
 public:
  // style: 0 warning, 1 informational, 2 critical. Answers 1000 for the first button (the
  // default), 1001 for the second, and so on.
  static int showAlert(const std::string& message, const std::vector<std::string>& buttonTitles, int style,
                       const std::string& informativeText = {});
};
