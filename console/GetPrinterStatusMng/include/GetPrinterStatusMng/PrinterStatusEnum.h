#pragma once
// The console's printer status codes. A printer has one status per priority: priority 1 is its
// main status, priority n the status that belongs to its n-th error detail.

#include <cstdint>

enum PrinterStatusEnum : uint32_t {
  NoStatus = 0,             // nothing stored for the asked priority
  Communicating = 1,        // the refresh of this printer runs
  Idle = 2,                 // "idle" without error details (also a mismatched printer in the summary)
  CommunicationError = 3,   // transport failure, or the printer's worker failed to start
  ResponseStatusNG = 4,     // the printer refused the status request
  SoftOffSleep = 5,         // soft-off sleep
  InvalidResponseData = 6,  // any other device-access failure
  SeverityOutOfRange = 7,   // an error detail's severity outside 16 to 111
  ServiceCall = 8,          // severity 16 to 31
  OperatorCall = 9,         // severity 32 to 47
  Warning = 10,             // severity 48 to 63
  Busy = 11,                // severity 64 to 79
  Guide = 12,               // severity 80 to 95
  CheckPrinter = 13,        // severity 96 to 111
  Processing = 14,          // "processing" without error details
  OtherState = 15,          // any other state without error details
};

inline constexpr uint32_t kLastPrinterStatus = OtherState;
