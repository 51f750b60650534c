// Loading, binding and forwarding of the XML parser plug-in for the media plug-in.

#include "xmlpxdWrapper/xmlpxd_wrapper.h"

#include <new>
#include <string>

#include "admbase/admbase.h"
#include "logsink/logsink.h"

namespace {

// Size of both the plug-in path and the lock path buffer in Initialize.
constexpr size_t kPathSize = 1024;
// Longest wait for the lock. When it is not obtained nothing is loaded, and a new wrapper's
// Initialize returns false.
constexpr unsigned kLockTimeoutMs = 3000;
constexpr const char kLockName[] = "xmlpxd";

// A forwarding call whose entry point is not bound fails like a refused argument.
template <class R>
R unbound(unsigned* err, R result) {
  // A caller may pass no err. The result comes from the call site, so each forwarding method keeps
  // its own failure value, a null handle or a length of 0.
  if (err) *err = XPD_E_INVALID_ARG;
  return result;
}

}  // namespace

// Only the members are destroyed here. Documents and nodes the caller still holds are not deleted;
// that takes XdDeleteDoc and XdDeleteNode, called while the wrapper still exists.
CXmlpxdWrapper::~CXmlpxdWrapper() = default;

// Initialize calls this virtually, so a derived class can name another bundle path. Returning
// false keeps Initialize from taking the lock or loading anything.
bool CXmlpxdWrapper::GetLibraryPath(char* out, size_t size) const {
  return admbase::getLibPath(XMLPXD_BUNDLE_NAME, out, size);
}

void CXmlpxdWrapper::bindAll() {
// The entry point list applies this macro to each name, which serves both as the member's suffix
// and as the symbol text: Save gives m_bundle.bind(m_pSave, "Save"). A new entry point therefore
// needs a member spelled exactly like its name in the list.
#define XMLPXD_BIND(name) m_bundle.bind(m_p##name, #name);
  XMLPXD_DOCUMENT_ENTRY_POINTS(XMLPXD_BIND)
#undef XMLPXD_BIND
}

// The result depends on the bound pointers alone. On a new wrapper a failed path, lock, load or an
// exception leaves pointers null, and the check at the end turns that into false, so none of those
// steps needs a return of its own.
bool CXmlpxdWrapper::Initialize() {
  try {
    char path[kPathSize] = {};
    char lockPath[kPathSize] = {};
    void* lock = nullptr;
    // The order matters: the lock is tried only once both paths are known, and 0 means it was
    // taken. The unlock sits inside this branch, so it is never called for a lock that was not
    // obtained.
    if (GetLibraryPath(path, sizeof path) &&
        admbase::create_standard_mutex_name(kLockName, lockPath, sizeof lockPath) &&
        admbase::multi_thread_lock(lockPath, &lock, kLockTimeoutMs) == 0) {
      m_bundle.load(path);  // a second Initialize binds afresh
      if (!m_bundle) {
        COMLOG_E(0, "LoadLibraryW() failed.");
      } else {
        // Runs while the lock is still held, so loading and binding form one step for others that
        // use the same lock.
        bindAll();
      }
      admbase::multi_thread_unlock(lock);
    }
  } catch (...) {
    // Whatever is bound is checked below.
  }
// Expands to one test per entry point, in list order, and returns at the first null pointer. After
// a failed load this logs the first name in the list, in addition to the load message.
#define XMLPXD_CHECK(name)                             \
  if (!m_p##name) {                                    \
    COMLOG_E(0, "GetProcAddress() failed. %s", #name); \
    return false;                                      \
  }
  XMLPXD_DOCUMENT_ENTRY_POINTS(XMLPXD_CHECK)
#undef XMLPXD_CHECK
  return true;
}

// ---- Forwarding -------------------------------------------------------------------------------

void* CXmlpxdWrapper::XdCreateDocByBin(const void* bytes, uint64_t length, int flags, unsigned* err) {
  // The cast makes unbound return void*, the type of the other branch. The methods below that
  // return handles follow the same pattern.
  return m_pCreateDocByBin ? m_pCreateDocByBin(bytes, length, flags, err)
                           : unbound(err, static_cast<void*>(nullptr));
}

void* CXmlpxdWrapper::XdCreateDocByFile(const char* path, unsigned* err) {
  return m_pCreateDocByFile ? m_pCreateDocByFile(path, err) : unbound(err, static_cast<void*>(nullptr));
}

void* CXmlpxdWrapper::XdCreateNewDoc(const char* rootName, const char* version, const char* encoding,
                                     unsigned* err) {
  return m_pCreateNewDoc ? m_pCreateNewDoc(rootName, version, encoding, err)
                         : unbound(err, static_cast<void*>(nullptr));
}

// There is no err to set here: an unbound call returns 0 and leaves the document alone.
int CXmlpxdWrapper::XdDeleteDoc(void* doc) { return m_pDeleteDoc ? m_pDeleteDoc(doc) : 0; }

uint64_t CXmlpxdWrapper::XdGetXMLandAppDataBin(const void* doc, void* buffer, uint64_t size, unsigned* err) {
  // uint64_t{0} fixes the template's result type to that of the entry point.
  return m_pGetXMLandAppDataBin ? m_pGetXMLandAppDataBin(doc, buffer, size, err) : unbound(err, uint64_t{0});
}

unsigned CXmlpxdWrapper::XdSave(const void* doc, const char* path) {
  // Entry points without an err parameter return their error code directly, so an unbound one
  // returns the code that unbound() would have stored.
  return m_pSave ? m_pSave(doc, path) : XPD_E_INVALID_ARG;
}

uint64_t CXmlpxdWrapper::XdGetAppData(const void* doc, void* buffer, uint64_t size, unsigned* err) {
  return m_pGetAppData ? m_pGetAppData(doc, buffer, size, err) : unbound(err, uint64_t{0});
}

unsigned CXmlpxdWrapper::XdSetAppData(void* doc, const void* bytes, uint64_t length) {
  return m_pSetAppData ? m_pSetAppData(doc, bytes, length) : XPD_E_INVALID_ARG;
}

// fetchList also uses this to release handles when filling an array fails.
int CXmlpxdWrapper::XdDeleteNode(void* node) { return m_pDeleteNode ? m_pDeleteNode(node) : 0; }

void* CXmlpxdWrapper::XdGetDocumentElement(const void* doc, unsigned* err) {
  return m_pGetDocumentElement ? m_pGetDocumentElement(doc, err) : unbound(err, static_cast<void*>(nullptr));
}

void* CXmlpxdWrapper::XdCreateElement(void* parent, const char* qualifiedName, const char* namespaceURI,
                                      unsigned* err) {
  return m_pCreateElement ? m_pCreateElement(parent, qualifiedName, namespaceURI, err)
                          : unbound(err, static_cast<void*>(nullptr));
}

void* CXmlpxdWrapper::XdCreateElementWithValue(void* parent, const char* qualifiedName, const char* value,
                                               const char* namespaceURI, int isCData, unsigned* err) {
  return m_pCreateElementWithValue
             ? m_pCreateElementWithValue(parent, qualifiedName, value, namespaceURI, isCData, err)
             : unbound(err, static_cast<void*>(nullptr));
}

uint64_t CXmlpxdWrapper::XdGetElementsByElementName(const void* node, const char* name, void** nodes,
                                                    uint64_t capacity, uint64_t* written, unsigned* err) {
  return m_pGetElementsByElementName ? m_pGetElementsByElementName(node, name, nodes, capacity, written, err)
                                     : unbound(err, uint64_t{0});
}

uint64_t CXmlpxdWrapper::XdGetAllChildElements(const void* element, void** nodes, uint64_t capacity,
                                               uint64_t* written, unsigned* err) {
  // fetchList calls the same entry point twice, first with no array, capacity 0 and a null written
  // to learn the count, then with an array of that size.
  return m_pGetAllChildElements ? m_pGetAllChildElements(element, nodes, capacity, written, err)
                                : unbound(err, uint64_t{0});
}

void* CXmlpxdWrapper::XdGetFirstChild(const void* node, unsigned* err) {
  return m_pGetFirstChild ? m_pGetFirstChild(node, err) : unbound(err, static_cast<void*>(nullptr));
}

void* CXmlpxdWrapper::XdGetNextSibling(const void* node, unsigned* err) {
  return m_pGetNextSibling ? m_pGetNextSibling(node, err) : unbound(err, static_cast<void*>(nullptr));
}

void* CXmlpxdWrapper::XdGetParentNode(const void* node, unsigned* err) {
  return m_pGetParentNode ? m_pGetParentNode(node, err) : unbound(err, static_cast<void*>(nullptr));
}

void* CXmlpxdWrapper::XdCloneElement(const void* element, int deep, unsigned* err) {
  return m_pCloneElement ? m_pCloneElement(element, deep, err) : unbound(err, static_cast<void*>(nullptr));
}

uint64_t CXmlpxdWrapper::XdGetElementName(const void* node, char* buffer, uint64_t size, unsigned* err) {
  // A length of 0 also fits an empty text, so only err tells an unbound call from an empty name.
  return m_pGetElementName ? m_pGetElementName(node, buffer, size, err) : unbound(err, uint64_t{0});
}

void* CXmlpxdWrapper::XdAppendChild(void* parent, void* child, unsigned* err) {
  return m_pAppendChild ? m_pAppendChild(parent, child, err) : unbound(err, static_cast<void*>(nullptr));
}

unsigned CXmlpxdWrapper::XdRemoveElement(void* element) {
  return m_pRemoveElement ? m_pRemoveElement(element) : XPD_E_INVALID_ARG;
}

void* CXmlpxdWrapper::XdReplaceChild(void* parent, void* newChild, void* oldChild, unsigned* err) {
  return m_pReplaceChild ? m_pReplaceChild(parent, newChild, oldChild, err)
                         : unbound(err, static_cast<void*>(nullptr));
}

unsigned CXmlpxdWrapper::XdSetElementValue(void* element, const char* value, int isCData) {
  return m_pSetElementValue ? m_pSetElementValue(element, value, isCData) : XPD_E_INVALID_ARG;
}

uint64_t CXmlpxdWrapper::XdGetElementValue(const void* element, char* buffer, uint64_t size, unsigned* err) {
  return m_pGetElementValue ? m_pGetElementValue(element, buffer, size, err) : unbound(err, uint64_t{0});
}

uint64_t CXmlpxdWrapper::XdGetElementText(const void* element, char* buffer, uint64_t size, unsigned* err) {
  return m_pGetElementText ? m_pGetElementText(element, buffer, size, err) : unbound(err, uint64_t{0});
}

// The short circuit makes an unbound entry point answer false, the same as a node without CDATA;
// any nonzero answer becomes true.
bool CXmlpxdWrapper::NodeHasCdata(const void* node) { return m_pNodeHasCData && m_pNodeHasCData(node) != 0; }

uint64_t CXmlpxdWrapper::XdGetAttributes(const void* element, void** attributes, uint64_t capacity,
                                         uint64_t* written, unsigned* err) {
  return m_pGetAttributes ? m_pGetAttributes(element, attributes, capacity, written, err)
                          : unbound(err, uint64_t{0});
}

uint64_t CXmlpxdWrapper::XdGetAttributeName(const void* attribute, char* buffer, uint64_t size,
                                            unsigned* err) {
  return m_pGetAttributeName ? m_pGetAttributeName(attribute, buffer, size, err) : unbound(err, uint64_t{0});
}

uint64_t CXmlpxdWrapper::XdGetAttributeValue(const void* attribute, char* buffer, uint64_t size,
                                             unsigned* err) {
  return m_pGetAttributeValue ? m_pGetAttributeValue(attribute, buffer, size, err)
                              : unbound(err, uint64_t{0});
}

unsigned CXmlpxdWrapper::XdPutAttributeValue(void* attribute, const char* value) {
  return m_pPutAttributeValue ? m_pPutAttributeValue(attribute, value) : XPD_E_INVALID_ARG;
}

unsigned CXmlpxdWrapper::XdRemoveAttribute(void* element, const char* name) {
  return m_pRemoveAttribute ? m_pRemoveAttribute(element, name) : XPD_E_INVALID_ARG;
}

unsigned CXmlpxdWrapper::XdSetAttribute(void* element, const char* name, const char* value) {
  return m_pSetAttribute ? m_pSetAttribute(element, name, value) : XPD_E_INVALID_ARG;
}

unsigned CXmlpxdWrapper::XdSelectNodes(const void* context, const char* xpath, void** nodes,
                                       uint64_t capacity, uint64_t* count) {
  // When unbound, neither nodes nor count is written, so a caller has to check the returned code
  // before reading count.
  return m_pSelectNodes ? m_pSelectNodes(context, xpath, nodes, capacity, count) : XPD_E_INVALID_ARG;
}

unsigned CXmlpxdWrapper::SelectNodesInElement(const void* element, const char* xpath, void** nodes,
                                              uint64_t capacity, uint64_t* count) {
  return m_pSelectNodesInElement ? m_pSelectNodesInElement(element, xpath, nodes, capacity, count)
                                 : XPD_E_INVALID_ARG;
}

// ---- Two-call fetchers ------------------------------------------------------------------------

int CXmlpxdWrapper::fetchText(TextFn* fn, const char* failure, const void* node, char** out) {
  // Checked before any call to the plug-in. On every later failure *out keeps its old value, as it
  // is assigned only at the end.
  if (!out) return 2;
  // err starts as a refusal, so a null fn falls into the failure branch below. With a bound fn the
  // comma expression clears err first, then asks for the length with no buffer.
  unsigned err = XPD_E_INVALID_ARG;
  const uint64_t length = fn ? (err = 0, fn(node, nullptr, 0, &err)) : 0;
  if (err != 0) {
    COMLOG_E(err, "%s", failure);
    return static_cast<int>(err);
  }
  // The length excludes the terminator: a text of 3 bytes gets an array of 4. The comparison keeps
  // length + 1 from wrapping to 0, and nothrow turns exhausted memory into the null handled below.
  char* text = length < SIZE_MAX ? new (std::nothrow) char[length + 1] : nullptr;
  if (!text) {
    COMLOG_E(0, "new char_t() failed.");
    return 1;
  }
  // The size passed includes the terminator. err is still 0 from the first call, so it changes
  // only if this call reports an error.
  const uint64_t got = fn(node, text, length + 1, &err);
  if (err != 0) {
    COMLOG_E(err, "%s", failure);
    delete[] text;
    return static_cast<int>(err);
  }
  // With length 3, a reported 2 ends the text at index 2, while a reported 9 ends it at index 3,
  // the last byte of the array.
  text[got < length ? got : length] = '\0';  // never past the buffer, whatever was reported
  *out = text;
  return 0;
}

int CXmlpxdWrapper::fetchList(ListFn* fn, const char* failure, bool needsEntries, const void* element,
                              void*** nodes, size_t* count) {
  // Both outputs are required, since the array is of no use without its count.
  if (!nodes || !count) return 2;
  unsigned err = XPD_E_INVALID_ARG;
  // Same start as in fetchText: a null fn keeps the refusal in err, a bound one is asked for the
  // number of entries only. On an error *count becomes 0 and *nodes is not touched.
  const uint64_t total = fn ? (err = 0, fn(element, nullptr, 0, nullptr, &err)) : 0;
  *count = err == 0 ? static_cast<size_t>(total) : 0;
  if (err != 0) {
    COMLOG_E(err, "%s", failure);
    return static_cast<int>(err);
  }
  // Comes before needsEntries is looked at, so an element without attributes is a success.
  if (total == 0) return 0;
  // The bound keeps the array's size in bytes from overflowing. The trailing () sets all entries
  // to null, so one the plug-in does not fill holds no stray pointer.
  void** array = total < SIZE_MAX / sizeof(void*) ? new (std::nothrow) void*[total]() : nullptr;
  if (!array) {
    COMLOG_E(0, "new PNODE() failed.");
    *count = 0;
    return 1;
  }
  uint64_t written = 0;
  fn(element, array, total, &written, &err);
  // The reported number limits both the clean-up loop and the caller's own loop, so it must not
  // exceed the array: 5 reported for an array of 3 counts as 3.
  if (written > total) written = total;
  *count = static_cast<size_t>(written);
  // With needsEntries, a second call that wrote nothing although the first counted entries also
  // goes to the clean-up. Without it the caller gets an array with count 0, which still has to be
  // freed with delete[].
  if (err == 0 && (!needsEntries || written != 0)) {
    *nodes = array;
    return 0;
  }
  COMLOG_E(err, "%s", failure);
  // The handles written so far belong to this method until the array is handed over, so they are
  // released first, then the array holding them. The caller is left with null and 0 and has
  // nothing to free.
  for (uint64_t i = 0; i < written; ++i) XdDeleteNode(array[i]);
  delete[] array;
  *nodes = nullptr;
  *count = 0;
  return static_cast<int>(err);
}

int CXmlpxdWrapper::GetElementValueString(const void* element, char** out) {
  // The pointer may be null here; fetchText reports that as a refused argument, so the string
  // getters need no check of their own.
  return fetchText(m_pGetElementValue, "XdGetElementValue() failed.", element, out);
}

int CXmlpxdWrapper::GetElementNameString(const void* node, char** out) {
  return fetchText(m_pGetElementName, "XdGetElementName() failed.", node, out);
}

int CXmlpxdWrapper::GetAttributeNameString(const void* attribute, char** out) {
  return fetchText(m_pGetAttributeName, "XdGetAttributeName() failed.", attribute, out);
}

int CXmlpxdWrapper::GetAttributeValueString(const void* attribute, char** out) {
  return fetchText(m_pGetAttributeValue, "XdGetAttributeValue() failed.", attribute, out);
}

int CXmlpxdWrapper::GetAllChildElementsNode(const void* element, void*** nodes, size_t* count) {
  // false: children counted by the first call but not written by the second still make a success
  // with count 0.
  return fetchList(m_pGetAllChildElements, "XdGetAllChildElements() failed.", false, element, nodes, count);
}

int CXmlpxdWrapper::GetAttributesNode(const void* element, void*** attributes, size_t* count) {
  // true: attributes that were counted but not written are logged as a failure, and the caller
  // gets no array.
  return fetchList(m_pGetAttributes, "XdGetAttributes() failed.", true, element, attributes, count);
}
