/*
 * Forwards XML document calls to entry points bound at run time from a plug-in bundle.
 * sharedXmlpxdProxy hands out the one proxy, and loadLibrary fills its table in one go or not at
 * all. The forwarding methods first pass their entry through usable, which logs and yields null
 * when the call cannot be made. List and text queries call their entry twice, first for the size
 * and then for the content. Node handles put in a CPNodeList belong to that list, which deletes
 * them through the proxy.
 */
#include "calibCtrl/xmlpxd_proxy.h"

#include <cstdio>
#include <new>

#include "calibCtrl/logger.h"
#include "plugin_bundle.h"

namespace {

void logError(CError::Category category, const std::string& message) {
  CALIB_ERROR(CError(CError::kModuleCalibCtrl, category, message));
}

// Callers may pass no status, so writes made on this side of the plug-in go through here.
void setStatus(unsigned* status, unsigned value) {
  if (status) *status = value;
}

}  // namespace

// Without autorelease the handles outlive the list, and whoever took them has to delete them.
CPNodeList::~CPNodeList() {
  if (autorelease_) deleteAll();
}

void CPNodeList::deleteAll() {
  // An empty list returns before asking for the proxy, so destroying one does not set off a load
  // of the plug-in.
  if (nodes_.empty()) return;
  CApiXmlpxdProxy* proxy = CApiXmlpxdProxy::sharedXmlpxdProxy();
  for (void* node : nodes_) proxy->deleteNode(node);
  nodes_.clear();
}

CApiXmlpxdProxy* CApiXmlpxdProxy::sharedXmlpxdProxy() {
  // The proxy is not destroyed, so node lists that end late in the process can still delete their
  // handles through it.
  static CApiXmlpxdProxy* const proxy = new CApiXmlpxdProxyMac();
  proxy->initOnce(XMLPXD_BUNDLE_NAME);
  return proxy;
}

// Returns the entry, or null once the reason is logged and `status` is set to 1. On success
// `status` is left for the entry itself to write. Before initialization both messages are logged,
// because clearing the entry leads into the second test.
template <class Fn>
Fn* CApiXmlpxdProxy::usable(Fn* entry, unsigned* status) {
  if (!isInitialized()) {
    logError(CError::kCategoryDefault, "not initialized.");
    std::printf("not initialized.\n");
    std::fflush(stdout);
    entry = nullptr;  // the table is not ours to read before the load has finished
  }
  if (!entry) {
    setStatus(status, 1);
    logError(CError::kCategoryFunctionMissing, "dll functions is empty.");
  }
  return entry;
}

void* CApiXmlpxdProxy::createDocByBin(const void* data, size_t length, int flag, unsigned* status) {
  auto* entry = usable(api_.createDocByBin, status);
  return entry ? entry(data, length, flag, status) : nullptr;
}

void* CApiXmlpxdProxy::createDocByFile(const std::string& path, unsigned* status) {
  auto* entry = usable(api_.createDocByFile, status);
  return entry ? entry(path.c_str(), status) : nullptr;
}

// No entry point stands behind this call, so it always logs, sets `status` to 1 and returns null.
// The type is spelled out because nullptr gives the template nothing to deduce from.
void* CApiXmlpxdProxy::createNewDoc(const std::string&, const std::string&, const std::string&,
                                    unsigned* status) {
  usable<void>(nullptr, status);
  return nullptr;
}

// DeleteDoc is the one symbol loadLibrary lets be absent, so even a loaded proxy may only log
// here.
void CApiXmlpxdProxy::deleteDoc(void* document) {
  if (auto* entry = usable(api_.deleteDoc, nullptr)) entry(document);
}

// Without an entry the answer is 1, the value usable stores as a status elsewhere.
unsigned CApiXmlpxdProxy::save(void* document, const std::string& path) {
  auto* entry = usable(api_.save, nullptr);
  return entry ? entry(document, path.c_str()) : 1;
}

void CApiXmlpxdProxy::deleteNode(void* node) {
  if (auto* entry = usable(api_.deleteNode, nullptr)) entry(node);
}

void* CApiXmlpxdProxy::getDocumentElement(void* document, unsigned* status) {
  auto* entry = usable(api_.getDocumentElement, status);
  return entry ? entry(document, status) : nullptr;
}

void* CApiXmlpxdProxy::createElement(void* parent, const std::string& text1, const std::string& text2,
                                     unsigned* status) {
  auto* entry = usable(api_.createElement, status);
  return entry ? entry(parent, text1.c_str(), text2.c_str(), status) : nullptr;
}

void* CApiXmlpxdProxy::createElementWithValue(void* parent, const std::string& text1,
                                              const std::string& text2, const std::string& text3, int value,
                                              unsigned* status) {
  auto* entry = usable(api_.createElementWithValue, status);
  return entry ? entry(parent, text1.c_str(), text2.c_str(), text3.c_str(), value, status) : nullptr;
}

namespace {

// The second step of a list query: a zero-filled buffer for `count` handles, filled by `fill`;
// only the handles written are kept, nulls skipped.
template <class Fill>
uint64_t fillNodeList(uint64_t count, CPNodeList* list, unsigned* status, Fill fill) {
  std::vector<void*> handles;
  try {
    // The count comes from the plug-in, so an allocation that fails is turned into a status
    // instead of an exception.
    handles.assign(count, nullptr);
  } catch (const std::bad_alloc&) {
    setStatus(status, XPD_E_NO_MEMORY);
    return 0;
  }
  uint64_t written = 0;
  const uint64_t result = fill(handles.data(), count, &written);
  // Without a list nobody would own the handles, so they are deleted here, and the caller still
  // gets the count.
  if (!list) {
    // Both limits matter: `written` may be less than was asked for, and `count` stops the loop at
    // the buffer's end should more be reported.
    for (uint64_t i = 0; i < written && i < count; ++i)
      CApiXmlpxdProxy::sharedXmlpxdProxy()->deleteNode(handles[i]);
    return result;
  }
  // From here the list deletes its nodes when it is destroyed.
  list->setAutorelease(true);
  for (uint64_t i = 0; i < written && i < count; ++i) {
    if (handles[i]) list->pushBack(handles[i]);
  }
  // This is the plug-in's own result, which can differ from the number of handles kept when some
  // were null.
  return result;
}

}  // namespace

// The first call passes no buffer and gets the number of matches; the second fills a buffer of
// that size. Nothing found or a failed first call gives 0 and leaves `list` as it was.
uint64_t CApiXmlpxdProxy::getElementsByElementName(void* node, const std::string& name, CPNodeList* list,
                                                   unsigned* status) {
  auto* entry = usable(api_.getElementsByElementName, status);
  if (!entry) return 0;
  unsigned ownStatus = 0;
  // A caller without a status still needs the first call's failure noticed, so a local one stands
  // in.
  unsigned* firstStatus = status ? status : &ownStatus;
  uint64_t written = 0;
  const uint64_t count = entry(node, name.c_str(), nullptr, 0, &written, firstStatus);
  if (count == 0 || *firstStatus != 0) return 0;
  return fillNodeList(count, list, status, [&](void** handles, uint64_t capacity, uint64_t* filled) {
    return entry(node, name.c_str(), handles, capacity, filled, status);
  });
}

// Works like getElementsByElementName, except that its entry takes no name.
uint64_t CApiXmlpxdProxy::getAllChildElements(void* node, CPNodeList* list, unsigned* status) {
  auto* entry = usable(api_.getAllChildElements, status);
  if (!entry) return 0;
  unsigned ownStatus = 0;
  unsigned* firstStatus = status ? status : &ownStatus;
  uint64_t written = 0;
  const uint64_t count = entry(node, nullptr, 0, &written, firstStatus);
  if (count == 0 || *firstStatus != 0) return 0;
  return fillNodeList(count, list, status, [&](void** handles, uint64_t capacity, uint64_t* filled) {
    return entry(node, handles, capacity, filled, status);
  });
}

uint64_t CApiXmlpxdProxy::getAttributes(void* node, CPNodeList* list, unsigned* status) {
  auto* entry = usable(api_.getAttributes, status);
  if (!entry) return 0;
  // Here the counting call reports into the local status alone, so when it fails the result is 0
  // and the caller's status is not written by it.
  unsigned ownStatus = 0;
  uint64_t written = 0;
  const uint64_t count = entry(node, nullptr, 0, &written, &ownStatus);
  if (count == 0 || ownStatus != 0) return 0;
  return fillNodeList(count, list, status, [&](void** handles, uint64_t capacity, uint64_t* filled) {
    return entry(node, handles, capacity, filled, status);
  });
}

// Asks for the length with a null buffer, then reads into one sized by calcStringByteSize. `out`
// may be null, which leaves only the returned number. A null `entry` needs no report, as usable
// has made it already.
template <class Fn>
uint64_t CApiXmlpxdProxy::textQuery(Fn* entry, void* node, std::string* out, unsigned* status) {
  if (!entry) return 0;
  const uint64_t length = entry(node, nullptr, 0, status);
  std::vector<char> buffer;
  try {
    buffer.assign(calcStringByteSize(length), '\0');
  } catch (const std::bad_alloc&) {
    setStatus(status, XPD_E_NO_MEMORY);
    return 0;
  }
  const uint64_t result = entry(node, buffer.data(), buffer.size(), status);
  // Copies up to the first zero byte, so the buffer's padding does not end up in the string.
  if (out) out->assign(buffer.data());
  return result;
}

uint64_t CApiXmlpxdProxy::getElementName(void* node, std::string* out, unsigned* status) {
  return textQuery(usable(api_.getElementName, status), node, out, status);
}

uint64_t CApiXmlpxdProxy::getElementValue(void* node, std::string* out, unsigned* status) {
  return textQuery(usable(api_.getElementValue, status), node, out, status);
}

uint64_t CApiXmlpxdProxy::getElementText(void* node, std::string* out, unsigned* status) {
  return textQuery(usable(api_.getElementText, status), node, out, status);
}

uint64_t CApiXmlpxdProxy::getAttributeName(void* attribute, std::string* out, unsigned* status) {
  return textQuery(usable(api_.getAttributeName, status), attribute, out, status);
}

uint64_t CApiXmlpxdProxy::getAttributeValue(void* attribute, std::string* out, unsigned* status) {
  return textQuery(usable(api_.getAttributeValue, status), attribute, out, status);
}

CApiXmlpxdProxyMac::CApiXmlpxdProxyMac() = default;
CApiXmlpxdProxyMac::~CApiXmlpxdProxyMac() = default;

// Binds into locals and commits at the end, so a failed load leaves `bundle_` and `api_`
// unchanged. `name` is only tested for being empty; the bundle is looked up under
// XMLPXD_BUNDLE_NAME.
bool CApiXmlpxdProxyMac::loadLibrary(const std::string& name) {
  if (name.empty()) {
    logError(CError::kCategoryNullArgument, "n_libraryPath is empty.");
    return false;
  }
  std::unique_ptr<velmora::platform::Bundle> bundle =
      velmora::calibctrl::loadCalibrationPlugIn(XMLPXD_BUNDLE_NAME);
  if (!bundle) {
    logError(CError::kCategoryFunctionMissing, "cfBundle is nullptr.");
    return false;
  }
  EntryPoints bound;
  bool complete = true;
  // Binds one symbol, with the function type taken from the slot. After a required symbol is
  // missing, later misses go unlogged: if Save and DeleteNode are both absent, only Save is named.
  // A missing optional symbol is logged but leaves `complete` true.
  auto bind = [&](auto*& slot, const char* symbol, bool required) {
    using Fn = std::remove_reference_t<decltype(*slot)>;
    slot = bundle->bind<Fn*>(symbol);
    if (slot || !complete) return;
    logError(CError::kCategoryFunctionMissing, std::string(symbol) + " is nullptr.");
    complete = !required;
  };
  bind(bound.createDocByBin, "CreateDocByBin", true);
  bind(bound.createDocByFile, "CreateDocByFile", true);
  // The only optional symbol; deleteDoc copes with a null entry.
  bind(bound.deleteDoc, "DeleteDoc", false);
  bind(bound.save, "Save", true);
  bind(bound.deleteNode, "DeleteNode", true);
  bind(bound.getDocumentElement, "GetDocumentElement", true);
  bind(bound.createElement, "CreateElement", true);
  bind(bound.createElementWithValue, "CreateElementWithValue", true);
  bind(bound.getElementsByElementName, "GetElementsByElementName", true);
  bind(bound.getAllChildElements, "GetAllChildElements", true);
  bind(bound.getElementName, "GetElementName", true);
  bind(bound.getElementValue, "GetElementValue", true);
  bind(bound.getElementText, "GetElementText", true);
  bind(bound.getAttributes, "GetAttributes", true);
  bind(bound.getAttributeName, "GetAttributeName", true);
  bind(bound.getAttributeValue, "GetAttributeValue", true);
  if (!complete) return false;  // the bundle goes with `bundle`, nothing of it stays bound
  // The entry points lie in the bundle's code, so the bundle has to be kept for as long as the
  // table is used.
  bundle_ = std::move(bundle);
  api_ = bound;
  return true;
}
