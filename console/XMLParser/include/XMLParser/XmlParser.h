#pragma once
// The console's access to XML files through the XML parser plug-in: reading settings and list
// files by XPath, building and saving documents. One object serves one document on one thread.
//
// Results: 0 success, 1 other parser error, 2 plug-in not bound or no document, 3 parser codes 1
// to 3, 4 bad argument, 5 nothing found.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Logger/LogEntry.h"
#include "velmora/xmlpxd_api.h"

class CXmlParser {
 public:
  CXmlParser() = default;
  ~CXmlParser();
  CXmlParser(const CXmlParser&) = delete;
  CXmlParser& operator=(const CXmlParser&) = delete;

  void SetLoggingInfo(const LoggingInfo* info) { m_pLoggingInfo = info; }
  // 0 when the plug-in is loaded and all 13 entry points are bound, else 2.
  unsigned LoadXmlLibrary();
  unsigned Load(const char* path);
  // Reads the file in one pass without keeping a document (the plug-in's StreamDocumentFile): each
  // element down to maxDepth goes to onElement at its start and at its end. The results of Load;
  // elements given before a fault found later stand, so the caller keeps them until the result.
  using OnElement = std::function<void(const XpdStreamedElement&)>;
  unsigned Stream(const char* path, uint32_t maxDepth, const OnElement& onElement);

  // The text of the first node the XPath selects below the root element; out is unchanged on
  // failure.
  unsigned GetElementText(const char* xpath, std::string& out) const;
  unsigned GetAttributeValue(const char* xpath, std::string& out) const;
  // The number of nodes the XPath selects in the whole document.
  unsigned GetNodeCount(const char* xpath, unsigned long& count) const;
  // The nodes the XPath selects below the root element, in document order, for the readers below
  // (each handle is given back with DeleteNode); 5 when none. Reading many records field by field
  // through them costs one selection per record instead of one walk from the root per field.
  unsigned SelectElements(const char* xpath, std::vector<void*>& elements) const;
  // An element's direct child elements in order: name, text and attributes (name, value).
  struct Child {
    std::string name;
    std::string text;
    std::vector<std::pair<std::string, std::string>> attributes;
  };
  // 0 with the children in place of what children held (its entries are written over, so that a
  // caller reading many records with one vector makes no new texts); 2 when the plug-in lacks the
  // child and attribute entry points (the caller then reads by XPath). With attributesOf, only the
  // children of that name get their attributes (the others' stay empty): a caller reading one
  // child's attributes asks the plug-in for no others.
  unsigned GetChildren(const void* element, std::vector<Child>& children,
                       const char* attributesOf = nullptr) const;
  // As GetElementText and GetAttributeValue, the XPath relative to element.
  unsigned GetElementTextIn(const void* element, const char* xpath, std::string& out) const;
  unsigned GetAttributeValueIn(const void* element, const char* xpath, std::string& out) const;

  void* CreateNewDoc(const char* rootName, const char* version, const char* encoding, unsigned* err);
  void* GetDocumentElement(void* document, unsigned* err);
  void* CreateElementWithValue(void* parent, const char* name, const char* value, const char* namespaceURI,
                               int isCDATA, unsigned* err);
  void* AddSimpleNode(void* parent, const char* elementName, const char* elementValue,
                      const char* attributeName, const char* attributeValue, unsigned* err,
                      const char* namespaceURI = nullptr, int isCDATA = 0);
  unsigned SetAttribute(void* element, const char* name, const char* value);
  // Writes a temporary file beside path and renames it over path.
  unsigned Save(void* document, const char* path);
  bool DeleteDoc(void* document);
  bool DeleteNode(void* node) const;

  void Free();
  bool IsFunctionLoaded() const;

  static unsigned convertErrorCode(unsigned code);

 private:
  enum class Reader { Text, Attribute };
  // True when all entry points are bound; else logs "fail xml load" and sets *err to 2.
  bool Bound(unsigned* err) const;
  static const char* Shown(const char* text);  // "(null)" for a null text in a log line
  // use(root) on the loaded document's root element, which is deleted after it: use's result, or
  // the code of what failed before it (2 nothing loaded, 4 no xpath, else the root's).
  template <class Use>
  unsigned WithDocumentRoot(const char* xpath, Use use) const;
  unsigned ReadFirst(Reader reader, const char* xpath, std::string& out) const;
  unsigned ReadFirstIn(Reader reader, const void* context, const char* xpath, std::string& out) const;
  // The nodes the XPath selects below context (appended); 5 when none.
  unsigned SelectIn(const void* context, const char* xpath, std::vector<void*>& nodes) const;

  void* m_pBundle = nullptr;
  void* m_xmlDoc = nullptr;
  XpdCreateDocByFileFn* m_pFuncCreateDocByFile = nullptr;
  XpdDeleteDocFn* m_pFuncDeleteDoc = nullptr;
  XpdGetElementValueFn* m_pFuncGetElementValue = nullptr;
  XpdGetDocumentElementFn* m_pFuncGetDocumentElement = nullptr;
  XpdSelectNodesFn* m_pFuncSelectNodes = nullptr;
  XpdSelectNodesInElementFn* m_pFuncSelectNodesInElement = nullptr;
  XpdGetElementTextFn* m_pFuncGetElementText = nullptr;
  XpdDeleteNodeFn* m_pFuncDeleteNode = nullptr;
  XpdGetAttributeValueFn* m_pFuncGetAttributeValue = nullptr;
  XpdCreateNewDocFn* m_pFuncCreateNewDoc = nullptr;
  XpdSaveFn* m_pFuncSave = nullptr;
  XpdSetAttributeFn* m_pFuncSetAttribute = nullptr;
  XpdCreateElementWithValueFn* m_pFuncCreateElementWithValue = nullptr;
  // Optional: the one-pass reading of GetChildren.
  XpdGetAllChildElementsFn* m_pFuncGetAllChildElements = nullptr;
  XpdGetElementNameFn* m_pFuncGetElementName = nullptr;
  XpdGetAttributesFn* m_pFuncGetAttributes = nullptr;
  XpdGetAttributeNameFn* m_pFuncGetAttributeName = nullptr;
  // Optional: the one-pass reading of Stream.
  XpdStreamDocumentFileFn* m_pFuncStreamDocumentFile = nullptr;
  const LoggingInfo* m_pLoggingInfo = nullptr;
  // The handle lists of GetChildren, kept from call to call.
  mutable std::vector<void*> m_childHandles;
  mutable std::vector<void*> m_attributeHandles;
};
