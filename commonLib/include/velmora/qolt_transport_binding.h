#pragma once
// Binding table of the transport plug-in "qelbclpicott.plugin" (see binding_table.h).

#include "velmora/binding_table.h"
#include "velmora/qolt_transport.h"

#define VELMORA_TRANSPORT_EXPORTS(X) \
  X(Initialize) X(SendCommand) X(freeCommandResponse) X(CreateXMLfromCmdSpec) X(Terminate)

namespace velmora {
VELMORA_BINDING_TABLE(TransportBinding, VELMORA_TRANSPORT_EXPORTS);
}  // namespace velmora
