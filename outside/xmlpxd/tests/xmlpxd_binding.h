#pragma once
// Test-side binding of every entry point of the XML parser plug-in.

#include <string>

#include "platform/bundle.h"
#include "velmora/xmlpxd_api.h"

#define XMLPXD_TEST_ENTRY_POINTS(X)                                                              \
  X(CreateDocByBin) X(CreateDocByFile) X(CreateNewDoc) X(DeleteDoc) X(GetXMLandAppDataBin)       \
  X(Save) X(GetAppData) X(SetAppData) X(DeleteNode) X(GetDocumentElement) X(CreateElement)       \
  X(CreateElementWithValue) X(GetElementsByElementName) X(GetAllChildElements) X(GetFirstChild)  \
  X(GetNextSibling) X(GetParentNode) X(CloneElement) X(GetElementName) X(AppendChild)            \
  X(RemoveElement) X(ReplaceChild) X(SetElementValue) X(GetElementValue) X(GetElementText)       \
  X(NodeHasCData) X(GetAttributes) X(GetAttributeName) X(GetAttributeValue)                      \
  X(PutAttributeValue) X(RemoveAttribute) X(SetAttribute) X(SelectNodes)                         \
  X(SelectNodesInElement)

#define XMLPXD_TEST_XP_ENTRY_POINTS(X)                                                           \
  X(xpCreateDoc, XpCreateDoc) X(xpXPathSelectNodes, XpXPathSelectNodes) X(xpReadNode, XpReadNode) \
  X(xpCloseDoc, XpCloseDoc) X(xpGetLastError, XpGetLastError)                                    \
  X(xpSerializeDoc, XpSerializeDoc) X(xpListGetNext, XpListGetNext)                              \
  X(xpListGetCount, XpListGetCount)

struct XmlpxdApi {
#define XPD_MEMBER(name) XpdTypeOf_##name* name = nullptr;
#define XPD_DECLTYPE(name) using XpdTypeOf_##name = Xpd##name##Fn;
  XMLPXD_TEST_ENTRY_POINTS(XPD_DECLTYPE)
  XMLPXD_TEST_ENTRY_POINTS(XPD_MEMBER)
#undef XPD_MEMBER
#undef XPD_DECLTYPE
#define XPD_XP_MEMBER(name, type) Xpd##type##Fn* name = nullptr;
  XMLPXD_TEST_XP_ENTRY_POINTS(XPD_XP_MEMBER)
#undef XPD_XP_MEMBER

  // Loads the plug-in at path and binds every name; the first missing name in `missing`.
  bool load(const std::string& path, std::string* missing = nullptr) {
    void* bundle = platform::loadBundle(path);
    if (!bundle) return false;
    bool all = true;
#define XPD_BIND(name)                                                                           \
  name = reinterpret_cast<decltype(name)>(platform::bundleSymbol(bundle, #name));                \
  if (!name && all) {                                                                            \
    all = false;                                                                                 \
    if (missing) *missing = #name;                                                               \
  }
#define XPD_XP_BIND(name, type) XPD_BIND(name)
    XMLPXD_TEST_ENTRY_POINTS(XPD_BIND)
    XMLPXD_TEST_XP_ENTRY_POINTS(XPD_XP_BIND)
#undef XPD_BIND
#undef XPD_XP_BIND
    return all;
  }
};

inline std::string pluginPath() { return std::string(VELMORA_PLUGINS_DIR) + "/" XMLPXD_BUNDLE_NAME; }
