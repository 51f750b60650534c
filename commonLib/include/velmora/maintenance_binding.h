#pragma once
// Binding table of the maintenance plug-in "qelbclMaintenance.plugin" (see binding_table.h).

#include "velmora/binding_table.h"
#include "velmora/maintenance.h"

#define VELMORA_MAINTENANCE_EXPORTS(X)                                                         \
  X(TestprintTypes)                                                                            \
  X(pmExecJobTestPrint)                                                                        \
  X(pmExecJobTestPrintS)                                                                       \
  X(pmTestPrint) X(pmReleaseJobID) X(pmGetJobExecStatus) X(pmCancelJob) X(pmGetCapabilityInfo) \
      X(pmReleaseCapabilityInfo) X(pmGetTestPrintSyncType)

namespace velmora {
VELMORA_BINDING_TABLE(MaintenanceBinding, VELMORA_MAINTENANCE_EXPORTS);
}  // namespace velmora
