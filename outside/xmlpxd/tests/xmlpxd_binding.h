/*
 * Expands the plug-in's lists of entry points into a struct of function pointers, and load fills
 * them by name from the bundle at a path. The same lists produce both members and lookups, so a
 * name added to a list gets both.
 */
#pragma once
// Test-side binding of every entry point of the XML parser plug-in.

#include <string>

#include "platform/bundle.h"
#include "velmora/xmlpxd_api.h"

struct XmlpxdApi {
// The aliases are expanded before the members that use them.
#define XPD_MEMBER(name) XpdTypeOf_##name* name = nullptr;
#define XPD_DECLTYPE(name) using XpdTypeOf_##name = Xpd##name##Fn;
  XMLPXD_DOCUMENT_ENTRY_POINTS(XPD_DECLTYPE)
  XMLPXD_DOCUMENT_ENTRY_POINTS(XPD_MEMBER)
#undef XPD_MEMBER
#undef XPD_DECLTYPE
#define XPD_XP_MEMBER(name, type) Xpd##type##Fn* name = nullptr;
  XMLPXD_XP_ENTRY_POINTS(XPD_XP_MEMBER)
#undef XPD_XP_MEMBER

  // Loads the plug-in at path and binds every name; the first missing name in `missing`.
  bool load(const std::string& path, std::string* missing = nullptr) {
    void* bundle = platform::loadBundle(path);
    if (!bundle) return false;
    bool all = true;
// Lookup goes on after a missing name, so the other pointers are still set; all makes sure only
// the first miss is reported.
#define XPD_BIND(name)                                                            \
  name = reinterpret_cast<decltype(name)>(platform::bundleSymbol(bundle, #name)); \
  if (!name && all) {                                                             \
    all = false;                                                                  \
    if (missing) *missing = #name;                                                \
  }
#define XPD_XP_BIND(name, type) XPD_BIND(name)
    XMLPXD_DOCUMENT_ENTRY_POINTS(XPD_BIND)
    XMLPXD_XP_ENTRY_POINTS(XPD_XP_BIND)
#undef XPD_BIND
#undef XPD_XP_BIND
    return all;
  }
};

inline std::string pluginPath() { return std::string(VELMORA_PLUGINS_DIR) + "/" XMLPXD_BUNDLE_NAME; }
