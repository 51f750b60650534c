#pragma once
// Binding table of the logger plug-in "qelbclLogger.plugin" (see binding_table.h).

#include "velmora/applogger.h"
#include "velmora/binding_table.h"

#define VELMORA_APPLOGGER_EXPORTS(X) X(alWrite) X(alRotate) X(alExtract)

namespace velmora {
VELMORA_BINDING_TABLE(AppLoggerBinding, VELMORA_APPLOGGER_EXPORTS);
}  // namespace velmora
