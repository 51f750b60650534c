#pragma once
// Binding table of the outside SNMP search plug-in "qelidsd.plugin" (see binding_table.h): its
// one export, the factory; everything else is reached through the interface table it hands out.

#include "velmora/binding_table.h"
#include "velmora/qelidsd_api.h"

#define VELMORA_QELIDSD_EXPORTS(X) X(QelidsdPlugInFactory)

namespace velmora {
VELMORA_BINDING_TABLE(QelidsdBinding, VELMORA_QELIDSD_EXPORTS);
}  // namespace velmora
