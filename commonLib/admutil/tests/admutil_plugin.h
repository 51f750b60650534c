#pragma once
// The staged plug-in's exports, bound by name as the applications bind them.

#include "velmora/admutil_api.h"

struct AdmUtilPlugin {
  decltype(&ALM_Initialize) initialize = nullptr;
  decltype(&ALM_CountUp) countUp = nullptr;
  decltype(&ALM_SetString) setString = nullptr;
  decltype(&ALM_SetCount) setCount = nullptr;
  decltype(&ALM_SetCountEx) setCountEx = nullptr;
  decltype(&ALM_Terminate) terminate = nullptr;
  decltype(&GetSupportedLanguages) getSupportedLanguages = nullptr;
  decltype(&auStringToInt) stringToInt = nullptr;
  decltype(&StartWebManual) startWebManual = nullptr;
  uint32_t* optionMask = nullptr;
  void** libBundle = nullptr;

  // Loads VELMORA_PLUGINS_DIR/qelbcladmutil.plugin; false when a name is missing.
  bool load();
};
