#pragma once
// The media plug-in's binding of the XML parser plug-in "qelbclxmlpxd.plugin": loads the bundle
// that lies beside the calling plug-in, binds its 34 document entry points by name, forwards each
// call unchanged, and fetches texts and node lists in the plug-in's two-call style.
// One wrapper serves one export call on one thread; the rules of the entry points (handles,
// errors, texts) are those of velmora/xmlpxd_api.h.

#include <cstddef>
#include <cstdint>

#include "platform/bundle.h"
#include "velmora/xmlpxd_api.h"

class CXmlpxdWrapper {
 public:
  CXmlpxdWrapper() = default;
  virtual ~CXmlpxdWrapper();
  CXmlpxdWrapper(const CXmlpxdWrapper&) = delete;
  CXmlpxdWrapper& operator=(const CXmlpxdWrapper&) = delete;

  // The parser plug-in's path: beside the plug-in that carries this code.
  virtual bool GetLibraryPath(char* out, size_t size) const;

  // Loads the plug-in under the named lock "xmlpxd" and binds every entry point; true only when
  // all 34 are bound. The first missing name is logged.
  bool Initialize();

  // Forwarding methods: the entry point of the same name without "Xd", arguments unchanged.
  void* XdCreateDocByBin(const void* bytes, uint64_t length, int flags, unsigned* err);
  void* XdCreateDocByFile(const char* path, unsigned* err);
  void* XdCreateNewDoc(const char* rootName, const char* version, const char* encoding, unsigned* err);
  int XdDeleteDoc(void* doc);
  uint64_t XdGetXMLandAppDataBin(const void* doc, void* buffer, uint64_t size, unsigned* err);
  unsigned XdSave(const void* doc, const char* path);
  uint64_t XdGetAppData(const void* doc, void* buffer, uint64_t size, unsigned* err);
  unsigned XdSetAppData(void* doc, const void* bytes, uint64_t length);
  int XdDeleteNode(void* node);
  void* XdGetDocumentElement(const void* doc, unsigned* err);
  void* XdCreateElement(void* parent, const char* qualifiedName, const char* namespaceURI, unsigned* err);
  void* XdCreateElementWithValue(void* parent, const char* qualifiedName, const char* value,
                                 const char* namespaceURI, int isCData, unsigned* err);
  uint64_t XdGetElementsByElementName(const void* node, const char* name, void** nodes, uint64_t capacity,
                                      uint64_t* written, unsigned* err);
  uint64_t XdGetAllChildElements(const void* element, void** nodes, uint64_t capacity, uint64_t* written,
                                 unsigned* err);
  void* XdGetFirstChild(const void* node, unsigned* err);
  void* XdGetNextSibling(const void* node, unsigned* err);
  void* XdGetParentNode(const void* node, unsigned* err);
  void* XdCloneElement(const void* element, int deep, unsigned* err);
  uint64_t XdGetElementName(const void* node, char* buffer, uint64_t size, unsigned* err);
  void* XdAppendChild(void* parent, void* child, unsigned* err);
  unsigned XdRemoveElement(void* element);
  void* XdReplaceChild(void* parent, void* newChild, void* oldChild, unsigned* err);
  unsigned XdSetElementValue(void* element, const char* value, int isCData);
  uint64_t XdGetElementValue(const void* element, char* buffer, uint64_t size, unsigned* err);
  uint64_t XdGetElementText(const void* element, char* buffer, uint64_t size, unsigned* err);
  bool NodeHasCdata(const void* node);
  uint64_t XdGetAttributes(const void* element, void** attributes, uint64_t capacity, uint64_t* written,
                           unsigned* err);
  uint64_t XdGetAttributeName(const void* attribute, char* buffer, uint64_t size, unsigned* err);
  uint64_t XdGetAttributeValue(const void* attribute, char* buffer, uint64_t size, unsigned* err);
  unsigned XdPutAttributeValue(void* attribute, const char* value);
  unsigned XdRemoveAttribute(void* element, const char* name);
  unsigned XdSetAttribute(void* element, const char* name, const char* value);
  unsigned XdSelectNodes(const void* context, const char* xpath, void** nodes, uint64_t capacity,
                         uint64_t* count);
  unsigned SelectNodesInElement(const void* element, const char* xpath, void** nodes, uint64_t capacity,
                                uint64_t* count);

  // Texts as new arrays (new[], freed by the caller with delete[]); 0 on success, the plug-in's
  // error, or 1 when memory ran out. An empty text is an empty array.
  int GetElementValueString(const void* element, char** out);
  int GetElementNameString(const void* node, char** out);
  int GetAttributeNameString(const void* attribute, char** out);
  int GetAttributeValueString(const void* attribute, char** out);

  // Node lists as new arrays (new[]; each handle freed with XdDeleteNode, the array with
  // delete[]). 2 when nodes or count is null; with nothing to list: 0, count 0, nodes untouched.
  int GetAllChildElementsNode(const void* element, void*** nodes, size_t* count);
  int GetAttributesNode(const void* element, void*** attributes, size_t* count);

 private:
  using TextFn = uint64_t(const void*, char*, uint64_t, unsigned*);
  using ListFn = uint64_t(const void*, void**, uint64_t, uint64_t*, unsigned*);
  int fetchText(TextFn* fn, const char* failure, const void* node, char** out);
  int fetchList(ListFn* fn, const char* failure, bool needsEntries, const void* element, void*** nodes,
                size_t* count);
  void bindAll();

  velmora::platform::Bundle m_bundle;
  XpdCreateDocByBinFn* m_pCreateDocByBin = nullptr;
  XpdCreateDocByFileFn* m_pCreateDocByFile = nullptr;
  XpdCreateNewDocFn* m_pCreateNewDoc = nullptr;
  XpdDeleteDocFn* m_pDeleteDoc = nullptr;
  XpdGetXMLandAppDataBinFn* m_pGetXMLandAppDataBin = nullptr;
  XpdSaveFn* m_pSave = nullptr;
  XpdGetAppDataFn* m_pGetAppData = nullptr;
  XpdSetAppDataFn* m_pSetAppData = nullptr;
  XpdDeleteNodeFn* m_pDeleteNode = nullptr;
  XpdGetDocumentElementFn* m_pGetDocumentElement = nullptr;
  XpdCreateElementFn* m_pCreateElement = nullptr;
  XpdCreateElementWithValueFn* m_pCreateElementWithValue = nullptr;
  XpdGetElementsByElementNameFn* m_pGetElementsByElementName = nullptr;
  XpdGetAllChildElementsFn* m_pGetAllChildElements = nullptr;
  XpdGetFirstChildFn* m_pGetFirstChild = nullptr;
  XpdGetNextSiblingFn* m_pGetNextSibling = nullptr;
  XpdGetParentNodeFn* m_pGetParentNode = nullptr;
  XpdCloneElementFn* m_pCloneElement = nullptr;
  XpdGetElementNameFn* m_pGetElementName = nullptr;
  XpdAppendChildFn* m_pAppendChild = nullptr;
  XpdRemoveElementFn* m_pRemoveElement = nullptr;
  XpdReplaceChildFn* m_pReplaceChild = nullptr;
  XpdSetElementValueFn* m_pSetElementValue = nullptr;
  XpdGetElementValueFn* m_pGetElementValue = nullptr;
  XpdGetElementTextFn* m_pGetElementText = nullptr;
  XpdNodeHasCDataFn* m_pNodeHasCData = nullptr;
  XpdGetAttributesFn* m_pGetAttributes = nullptr;
  XpdGetAttributeNameFn* m_pGetAttributeName = nullptr;
  XpdGetAttributeValueFn* m_pGetAttributeValue = nullptr;
  XpdPutAttributeValueFn* m_pPutAttributeValue = nullptr;
  XpdRemoveAttributeFn* m_pRemoveAttribute = nullptr;
  XpdSetAttributeFn* m_pSetAttribute = nullptr;
  XpdSelectNodesFn* m_pSelectNodes = nullptr;
  XpdSelectNodesInElementFn* m_pSelectNodesInElement = nullptr;
};
