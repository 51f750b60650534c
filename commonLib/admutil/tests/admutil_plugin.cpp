/*
 * Loads the plug-in and looks up its exports by name, so that callers use it through pointers;
 * load must succeed before they are used.
 */
#include "admutil_plugin.h"

#include <string>

#include "platform/bundle.h"

bool AdmUtilPlugin::load() {
  void* handle = platform::loadBundle(std::string(VELMORA_PLUGINS_DIR) + "/qelbcladmutil.plugin");
  if (!handle) return false;
  auto bind = [handle](auto& slot, const char* name) {
    // The slot's own type drives the cast, so one lambda serves functions and variables; for
    // OptionMask the symbol is the variable's address.
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(platform::bundleSymbol(handle, name));
    return slot != nullptr;
  };
  return bind(initialize, "ALM_Initialize") && bind(countUp, "ALM_CountUp") &&
         bind(setString, "ALM_SetString") && bind(setCount, "ALM_SetCount") &&
         bind(setCountEx, "ALM_SetCountEx") && bind(terminate, "ALM_Terminate") &&
         bind(getSupportedLanguages, "GetSupportedLanguages") && bind(stringToInt, "auStringToInt") &&
         bind(startWebManual, "StartWebManual") && bind(optionMask, "OptionMask") &&
         bind(libBundle, "libBundle");
}
