#pragma once
// What an exported entry point's definition needs: the declarations with the shared function
// types (velmora/xmlpxd_api.h), so that a signature that drifts fails to compile, and the guard.

#include "guard.h"
#include "velmora/xmlpxd_api.h"
