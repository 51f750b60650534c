#pragma once
// XPath access for the media plug-in's XML readers and writers, over the XML parser binding.
// It keeps no document state and writes no log lines; subclasses open, save and delete the
// documents. Results: 0 done, 1 no memory or an empty second selection pass, 2 a null argument,
// 4 nothing selected or matched; any other code is the parser plug-in's own.

#include <string>

class CXmlpxdWrapper;

class CMediaFileParser {
 public:
  explicit CMediaFileParser(CXmlpxdWrapper* xml) : m_pXml(xml) {}
  virtual ~CMediaFileParser() = default;
  CMediaFileParser(const CMediaFileParser&) = delete;
  CMediaFileParser& operator=(const CMediaFileParser&) = delete;

  // Every node the expression selects from a document or node; the list goes back through
  // ReleaseNodes. `nodes` and `count` are written only on success.
  unsigned GetNodes(const void* context, const char* xpath, void**& nodes, unsigned long& count) const;
  // The same, relative to an element (a leading "/" stays inside the element).
  unsigned GetNodesInElement(const void* element, const char* path, void**& nodes,
                             unsigned long& count) const;
  unsigned ReleaseNodes(void**& nodes, unsigned long count) const;

  // The text of the first selected element / the value of the first selected attribute.
  unsigned GetElementValueByXPath(const void* context, const char* xpath, std::string& value) const;
  unsigned GetAttributeValueByXPath(const void* context, const char* xpath, std::string& value) const;
  unsigned GetElementValueInElementByXPath(const void* element, const char* path, std::string& value) const;
  unsigned GetAttributeValueInElementByXPath(const void* element, const char* path, std::string& value) const;
  // The attribute of the element whose name equals `name` ignoring ASCII case.
  unsigned GetAttributeValue(const void* element, const char* name, std::string& value) const;
  // The text of the first listed element whose attribute `attributeName` equals `attributeValue`
  // (both ignoring case); `*value` is a new[] array the caller deletes.
  unsigned GetElementValueInElements(void** elements, unsigned long count, const char* attributeName,
                                     const char* attributeValue, char** value) const;

  // Each change goes to every selected node in order and stops at the first error.
  unsigned SetElementValueByXPath(void* context, const char* xpath, const char* value, int cdata) const;
  unsigned SetAttributeValueByXPath(void* context, const char* xpath, const char* value) const;
  unsigned SetElementValueInElementByXPath(const void* element, const char* path, const std::string& value,
                                           int cdata) const;
  unsigned SetAttributeValueInElementByXPath(const void* element, const char* path,
                                             const std::string& value) const;
  unsigned RemoveAllChildElements(void* element) const;

 protected:
  CXmlpxdWrapper* m_pXml;

 private:
  enum class Read { ElementText, AttributeValue };
  unsigned select(const void* context, const char* xpath, bool relative, void**& nodes,
                  unsigned long& count) const;
  unsigned readFirst(const void* context, const char* xpath, bool relative, Read what,
                     std::string& value) const;
  unsigned readNode(const void* node, Read what, std::string& value) const;
  template <class Change>
  unsigned changeEach(const void* context, const char* xpath, bool relative, Change change) const;
};

namespace velmora::pipsmedia {

// A node list of a parser that goes back through ReleaseNodes when it leaves scope.
class ScopedNodeList {
 public:
  explicit ScopedNodeList(const CMediaFileParser& parser) : m_parser(parser) {}
  ~ScopedNodeList() { m_parser.ReleaseNodes(nodes, count); }
  ScopedNodeList(const ScopedNodeList&) = delete;
  ScopedNodeList& operator=(const ScopedNodeList&) = delete;

  // Hands one handle to the caller, who deletes it.
  void* take(unsigned long index) {
    void* node = nodes[index];
    nodes[index] = nullptr;
    return node;
  }

  void** nodes = nullptr;
  unsigned long count = 0;

 private:
  const CMediaFileParser& m_parser;
};

// One node handle (or none), deleted when it leaves scope.
class ScopedNode {
 public:
  explicit ScopedNode(CXmlpxdWrapper* xml, void* node = nullptr) : m_xml(xml), m_node(node) {}
  ~ScopedNode();
  ScopedNode(const ScopedNode&) = delete;
  ScopedNode& operator=(const ScopedNode&) = delete;
  void reset(void* node);
  void* get() const { return m_node; }

 private:
  CXmlpxdWrapper* m_xml;
  void* m_node;
};

// How large a media file of a kind may be and how many items of its main list (map items, print
// colour modes, names, paper types) it may hold: far past any real one (a few kilobytes, a few
// hundred paper types at most), so that a hostile file is refused before its tree takes gigabytes.
struct FileBound {
  const char* kind;
  long long maxBytes;
  unsigned long maxItems;
};
inline constexpr FileBound kMitMapBound{"MIT map", 1 << 20, 4096};
inline constexpr FileBound kHmiBound{"HMI file", 2 << 20, 256};
inline constexpr FileBound kHmnBound{"HMN file", 4 << 20, 65536};
inline constexpr FileBound kPopHeaderBound{"POP header", 4 << 20, 4096};

// False, with a log line, when a file of the bound's kind lists more items than such a file holds.
bool withinItemBound(const FileBound& bound, const char* path, unsigned long count);

// A document read from a file, deleted when it leaves scope. `error` is the parser plug-in's
// code when no document could be made (1 when the plug-in gave none), 3001 when the file is larger
// than the bound (said in the log; `refused()`).
class ScopedDocument {
 public:
  ScopedDocument(CXmlpxdWrapper* xml, const char* path, const FileBound& bound);
  ~ScopedDocument();
  ScopedDocument(const ScopedDocument&) = delete;
  ScopedDocument& operator=(const ScopedDocument&) = delete;
  void* get() const { return m_doc; }
  unsigned error() const { return m_error; }
  bool refused() const { return m_refused; }

 private:
  CXmlpxdWrapper* m_xml;
  void* m_doc = nullptr;
  unsigned m_error = 0;
  bool m_refused = false;
};

}  // namespace velmora::pipsmedia
