#pragma once
// What every service of a simulated printer sees of the printer as a whole: the status word it
// reports and the test prints it is running. A running test print makes an idle printer a printing
// one, and it is one of the printer's jobs, whichever service is asked.

#include <optional>
#include <string>
#include <vector>

#include "simulator/profile.h"

namespace velmora::simulator {

// A test print of the "maintenance" service that has not completed.
struct ActiveTestPrint {
  std::string id;
  std::string kind;
  std::string progressWord;  // "processing", "stopped" or "canceling"
};
std::vector<ActiveTestPrint> activeTestPrints(const PrinterProfile& profile);

// The printer's status: services.print.status, else state.status, else "idle"; "printing" in place
// of "idle" or "sleep" while a test print runs. nullopt when the profile sets it to null (the
// answers leave it out).
std::optional<std::string> printerStatus(const PrinterProfile& profile);

// Job ids asked about in another letter case than the printer's own still name the job: the
// answers list it under the printer's spelling, and the host decides what the difference means.
bool sameJobId(const std::string& asked, const std::string& own);

}  // namespace velmora::simulator
