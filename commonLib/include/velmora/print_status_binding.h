#pragma once
// Binding table of the print-status plug-in "qelbclPrint.plugin" (see binding_table.h).

#include "velmora/binding_table.h"
#include "velmora/print_status.h"

// The layout of an export table is not stable under the formatter.
// clang-format off
#define VELMORA_PRINT_STATUS_EXPORTS(X)                                                                \
  X(PPGetStatusInfo)                                                                                   \
  X(PPReleaseStatusInfo)                                                                               \
  X(PPGetCapabilityInfo)                                                                               \
  X(PPReleaseCapabilityInfo)                                                                           \
  X(PPGetStatuses) X(PPGetCapabilities) X(PPReleaseIString) X(STATUS_FLAGS_AND_NAMES)                  \
      X(CAPABILITY_FLAGS_AND_NAMES) X(PPGetQueuedJobId) X(PPGetJobDetail) X(PPGetCurrentPapersizeInfo) \
          X(PPGetPapersizeCap) X(PPGetCustomPapersizeRange) X(PPGetStatusRaw) X(PPGetCapabilityRaw)    \
              X(PPUpdateFirmware)
// clang-format on

namespace velmora {
VELMORA_BINDING_TABLE(PrintStatusBinding, VELMORA_PRINT_STATUS_EXPORTS);
}  // namespace velmora
