#pragma once
// Binding table of the XML parser plug-in "qelbclxmlpxd.plugin": all 42 entry points (see
// binding_table.h).

#include "velmora/binding_table.h"
#include "velmora/xmlpxd_api.h"

namespace velmora {
VELMORA_BINDING_TABLE(XmlpxdBinding, XMLPXD_ENTRY_POINTS);
}  // namespace velmora
