#pragma once
// STUB, until the module's own XPath access class lands with the media file readers: only the
// operations the POP header parser uses, with the same names, signatures and result codes
// (0 success, 1 no list, 2 null argument, 4 nothing selected, else the XML plug-in's code).
// Replaced by that class at the merge; nothing else may start to depend on this file.

#include <strings.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "xmlpxdWrapper/xmlpxd_wrapper.h"

class CMediaFileParser {
 public:
  explicit CMediaFileParser(CXmlpxdWrapper* wrapper) : m_pXmlpxd(wrapper) {}
  virtual ~CMediaFileParser() = default;
  CMediaFileParser(const CMediaFileParser&) = delete;
  CMediaFileParser& operator=(const CMediaFileParser&) = delete;

  unsigned GetNodes(const void* context, const char* xpath, void**& nodes, unsigned long& count) const {
    return select(false, context, xpath, nodes, count);
  }
  unsigned GetNodesInElement(const void* element, const char* path, void**& nodes,
                             unsigned long& count) const {
    return select(true, element, path, nodes, count);
  }
  unsigned ReleaseNodes(void**& nodes, unsigned long count) const {
    if (count == 0) return 0;
    if (!nodes) return 2;
    for (unsigned long i = 0; i < count; ++i) {
      if (nodes[i]) m_pXmlpxd->XdDeleteNode(nodes[i]);
      nodes[i] = nullptr;
    }
    delete[] nodes;
    nodes = nullptr;
    return 0;
  }
  unsigned GetElementValueByXPath(const void* context, const char* xpath, std::string& value) const {
    return readFirst(false, context, xpath, value);
  }
  unsigned GetElementValueInElementByXPath(const void* element, const char* path, std::string& value) const {
    return readFirst(true, element, path, value);
  }
  unsigned GetAttributeValue(const void* element, const char* name, std::string& value) const {
    if (!element || !name) return 2;
    void** attributes = nullptr;
    size_t count = 0;
    const int listed = m_pXmlpxd->GetAttributesNode(element, &attributes, &count);
    if (listed != 0) return static_cast<unsigned>(listed);
    unsigned result = 4;
    for (size_t i = 0; i < count && result == 4; ++i) {
      char* attributeName = nullptr;
      const int named = m_pXmlpxd->GetAttributeNameString(attributes[i], &attributeName);
      if (named != 0) {
        result = static_cast<unsigned>(named);
        break;
      }
      if (strcasecmp(attributeName, name) == 0) {
        char* text = nullptr;
        result = static_cast<unsigned>(m_pXmlpxd->GetAttributeValueString(attributes[i], &text));
        if (result == 0) value = text;
        delete[] text;
      }
      delete[] attributeName;
    }
    for (size_t i = 0; i < count; ++i) m_pXmlpxd->XdDeleteNode(attributes[i]);
    delete[] attributes;
    return result;
  }
  unsigned SetElementValueByXPath(void* context, const char* xpath, const char* value, int cdata) const {
    if (!context || !xpath || !value) return 2;
    void** nodes = nullptr;
    unsigned long count = 0;
    unsigned result = GetNodes(context, xpath, nodes, count);
    for (unsigned long i = 0; result == 0 && i < count; ++i)
      result = m_pXmlpxd->XdSetElementValue(nodes[i], value, cdata);
    ReleaseNodes(nodes, count);
    return result;
  }
  unsigned RemoveAllChildElements(void* element) const {
    if (!element) return 2;
    void** children = nullptr;
    size_t count = 0;
    unsigned result = static_cast<unsigned>(m_pXmlpxd->GetAllChildElementsNode(element, &children, &count));
    for (size_t i = 0; result == 0 && i < count; ++i) result = m_pXmlpxd->XdRemoveElement(children[i]);
    for (size_t i = 0; i < count; ++i) m_pXmlpxd->XdDeleteNode(children[i]);
    delete[] children;
    return result;
  }

 protected:
  CXmlpxdWrapper* m_pXmlpxd;

 private:
  unsigned select(bool relative, const void* context, const char* xpath, void**& nodes,
                  unsigned long& count) const {
    if (!context || !xpath) return 2;
    auto run = [&](void** array, uint64_t capacity, uint64_t* found) {
      return relative ? m_pXmlpxd->SelectNodesInElement(context, xpath, array, capacity, found)
                      : m_pXmlpxd->XdSelectNodes(context, xpath, array, capacity, found);
    };
    uint64_t total = 0;
    if (const unsigned counted = run(nullptr, 0, &total); counted != 0) return counted;
    if (total == 0) return 4;
    void** array = new (std::nothrow) void*[total]();
    if (!array) return 1;
    uint64_t written = 0;
    const unsigned filled = run(array, total, &written);
    if (filled != 0 || written == 0) {
      ReleaseNodes(array, total);
      return filled != 0 ? filled : 1;
    }
    nodes = array;
    count = written;
    return 0;
  }
  unsigned readFirst(bool relative, const void* context, const char* xpath, std::string& value) const {
    void** nodes = nullptr;
    unsigned long count = 0;
    unsigned result = select(relative, context, xpath, nodes, count);
    if (result != 0) return result;
    char* text = nullptr;
    result = static_cast<unsigned>(m_pXmlpxd->GetElementValueString(nodes[0], &text));
    if (result == 0) value = text;
    delete[] text;
    ReleaseNodes(nodes, count);
    return result;
  }
};
