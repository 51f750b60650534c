#pragma once
// Binding table of the maintenance plug-in "qelbclMaintenance.plugin" (see binding_table.h).

#include "velmora/binding_table.h"
#include "velmora/maintenance.h"

// The layout of an export table is not stable under the formatter.
// clang-format off
#define VELMORA_MAINTENANCE_EXPORTS(X)                                                                     \
  X(TestprintTypes)                                                                                        \
  X(pmExecJobTestPrint)                                                                                    \
  X(pmExecJobTestPrintS)                                                                                   \
  X(pmTestPrint)                                                                                           \
  X(pmReleaseJobID) X(pmGetJobExecStatus) X(pmCancelJob) X(pmGetCapabilityInfo) X(pmReleaseCapabilityInfo) \
      X(pmGetTestPrintSyncType)
// clang-format on

namespace velmora {
VELMORA_BINDING_TABLE(MaintenanceBinding, VELMORA_MAINTENANCE_EXPORTS);
}  // namespace velmora
