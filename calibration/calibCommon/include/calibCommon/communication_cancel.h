#pragma once
// The monitor's cancel poll, handed to every job with setCommunicationCancel (CCalibration).
// Its context is the monitor's quitting flag (the main view controller's appClosing), not the
// controller itself, so that worker threads read nothing but that atomic flag.
//
//   job->setCommunicationCancel(&CommunicationCancelRequired, &controller->appClosing);

#include <atomic>

// Non-zero once the flag is set; 0 for a null context. Safe from any thread.
int CommunicationCancelRequired(void* context);
