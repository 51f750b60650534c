#pragma once
// The processor time status workers spend in each step of a printer's refresh, summed over all
// workers while counting is on (the refresh benchmark's breakdown); off, a step costs one load.

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmora::getprinterstatusmng {

enum class StatusStep : size_t {
  Worker,        // the whole worker, of which the steps below are parts
  Poll,          // the status poll, with its error details
  InputBins,     // the input bins' display names
  PaperSize,     // one input bin's paper size
  MediaNames,    // one input bin's medium's names: the working folder, the names file fetched, read
  Location,      // the device location and the firmware version, with their binding
  MacAddresses,  // the MAC addresses, with their binding
  EidTexts,      // the EID texts, with their binding
  Callback,      // the printer's callback
  Count
};

struct StepTotal {
  uint64_t cpuNs = 0;
  uint64_t times = 0;
};
using StepTotals = std::array<StepTotal, static_cast<size_t>(StatusStep::Count)>;

void CountStatusSteps(bool on);
void ResetStatusSteps();
StepTotals StatusStepTotals();
const char* StatusStepName(StatusStep step);

// Adds the processor time of this thread from its making to its end to the step, while counting.
class StepClock {
 public:
  explicit StepClock(StatusStep step);
  ~StepClock();
  StepClock(const StepClock&) = delete;
  StepClock& operator=(const StepClock&) = delete;

 private:
  StatusStep step_;
  int64_t startNs_ = -1;  // -1: not counting
};

}  // namespace velmora::getprinterstatusmng
