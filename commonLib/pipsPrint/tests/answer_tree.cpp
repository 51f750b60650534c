/*
 * Turns an XML fragment into the tree of name and value records that the filters read, so tests
 * can write answers as text. The constructor parses the fragment with libxml2 and fills the
 * top-level nodes, and fill then descends through attributes and children. Texts and arrays are
 * copied into containers of the object, so the tree outlives the parsed document but not the
 * AnswerTree.
 */
#include "answer_tree.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <stdexcept>

namespace velmora::pipsprint::test {

namespace {

std::string qualifiedName(const xmlChar* prefix, const xmlChar* name) {
  std::string result;
  if (prefix) result = std::string(reinterpret_cast<const char*>(prefix)) + ":";
  return result + reinterpret_cast<const char*>(name);
}

std::vector<xmlNodePtr> elementChildren(xmlNodePtr node) {
  std::vector<xmlNodePtr> children;
  for (xmlNodePtr c = node->children; c; c = c->next) {
    if (c->type == XML_ELEMENT_NODE) children.push_back(c);
  }
  return children;
}

}  // namespace

AnswerTree::AnswerTree(const std::string& fragment, bool nullTexts) : m_nullTexts(nullTexts) {
  // The added root allows several top-level elements in one fragment and declares both prefixes,
  // which libxml2 needs to attach their namespaces.
  const std::string document =
      "<root xmlns:qolt=\"urn:test:qolt\" xmlns:vzq=\"urn:test:vzq\">" + fragment + "</root>";
  xmlDocPtr doc = xmlReadMemory(document.data(), static_cast<int>(document.size()), nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) throw std::runtime_error("answer fragment is not well-formed: " + fragment);
  std::snprintf(m_record.service, sizeof(m_record.service), "print");
  std::snprintf(m_record.operation, sizeof(m_record.operation), "GetStatus");
  const std::vector<xmlNodePtr> top = elementChildren(xmlDocGetRootElement(doc));
  m_record.pParamSet = newArray(top.size());
  m_record.paramSetNum = static_cast<uint32_t>(top.size());
  for (size_t i = 0; i < top.size(); ++i) fill(&m_record.pParamSet[i], top[i]);
  xmlFreeDoc(doc);
}

// The returned pointer stays valid because push_back on a deque does not move existing elements.
// In a vector, growth would move short strings together with their inline characters.
char* AnswerTree::keep(const std::string& text) {
  m_texts.push_back(text);
  return m_texts.back().data();
}

// An empty array is null, matching a count of 0. The deque also keeps earlier arrays in place
// while the recursion in fill adds more.
tagXmlElemKeyValue* AnswerTree::newArray(size_t count) {
  if (count == 0) return nullptr;
  m_arrays.emplace_back(count);
  return m_arrays.back().data();
}

void AnswerTree::fill(tagXmlElemKeyValue* out, void* element) {
  auto* node = static_cast<xmlNodePtr>(element);
  out->pName = keep(qualifiedName(node->ns ? node->ns->prefix : nullptr, node->name));
  // Only direct text and CDATA nodes are joined, so the text of nested elements is not part of the
  // value.
  std::string text;
  for (xmlNodePtr c = node->children; c; c = c->next) {
    if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
      text += reinterpret_cast<const char*>(c->content);
    }
  }
  const std::vector<xmlNodePtr> children = elementChildren(node);
  if (!children.empty()) text.clear();  // container elements carry only layout white space
  out->pValue = (text.empty() && m_nullTexts) ? nullptr : keep(text);

  size_t attrCount = 0;
  // Attributes form a linked list, so they are counted first to allocate the array in one piece.
  for (xmlAttrPtr a = node->properties; a; a = a->next) ++attrCount;
  out->pAttrs = newArray(attrCount);
  out->attrNum = static_cast<uint32_t>(attrCount);
  size_t i = 0;
  for (xmlAttrPtr a = node->properties; a; a = a->next, ++i) {
    out->pAttrs[i].pName = keep(qualifiedName(a->ns ? a->ns->prefix : nullptr, a->name));
    xmlChar* value = xmlNodeListGetString(node->doc, a->children, 1);
    // libxml2 gives null for an attribute without content, which is stored as an empty text
    // regardless of nullTexts.
    out->pAttrs[i].pValue = keep(value ? reinterpret_cast<const char*>(value) : "");
    xmlFree(value);
  }

  out->pChildren = newArray(children.size());
  out->childNum = static_cast<uint32_t>(children.size());
  for (size_t k = 0; k < children.size(); ++k) fill(&out->pChildren[k], children[k]);
}

}  // namespace velmora::pipsprint::test
