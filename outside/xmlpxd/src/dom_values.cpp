// Value, name and attribute entry points, and the XPath selections.

#include <libxml/tree.h>

#include <cstring>

#include "exports.h"

using namespace velmora::xmlpxd;

namespace {

// Two-call text of a node that must pass `check`.
template <class Check, class Text>
uint64_t fetchText(const void* handle, char* buffer, uint64_t size, unsigned* err, Check check, Text text) {
  return guarded(err, uint64_t{0}, [&]() -> uint64_t {
    Target t;
    unsigned e = XPD_OK;
    if (!check(handle, t, e)) {
      setErr(err, e);
      return 0;
    }
    // Lives until after deliverText, because the text may be a view into it when it had to be
    // assembled rather than read straight from the node.
    std::string scratch;
    uint64_t n = deliverText(text(t.node, scratch), buffer, size, e);
    setErr(err, e);
    return n;
  });
}

xmlAttrPtr findAttribute(xmlNodePtr element, std::string_view name) {
  // An xmlAttr begins with the same members as an xmlNode, which is what makes the cast for
  // nameEquals work. Returns the first match, or null for an element without attributes.
  for (xmlAttrPtr a = element->properties; a; a = a->next) {
    if (nameEquals(reinterpret_cast<xmlNodePtr>(a), name)) return a;
  }
  return nullptr;
}

unsigned select(const void* context, const char* xpath, void** nodes, uint64_t capacity, uint64_t* count,
                bool relative) {
  // Cleared first, so each error return below leaves a count of 0.
  if (count) *count = 0;
  Target t;
  unsigned e = XPD_OK;
  if (!anyOf(context, t, e)) return e;
  if (!xpath) return XPD_E_INVALID_ARG;
  std::string expression;
  // A leading "//" is left alone, and so is "a", which is relative already. For an empty
  // expression the first test fails, so the character after its end is not read.
  if (relative && xpath[0] == '/' && xpath[1] != '/') {
    expression = ".";  // "/a" below an element means "./a"
  }
  expression += xpath;
  // Only a prefix needs the document's declarations, and a prefix comes with a colon: an
  // expression without one is spared the walk of the whole document that collects them.
  // Never destroyed, as a worker may select while the process's exit handlers run.
  static const auto* const kNoDeclarations = new std::vector<std::pair<std::string, std::string>>;
  // "a[@id]" skips the walk, "p:a" needs it. "child::a" has colons but no prefix and takes the
  // walk as well, which costs time but does not change the result.
  const auto& declarations =
      expression.find(':') != std::string::npos ? documentNamespaces(*t.core) : *kNoDeclarations;
  std::vector<xmlNodePtr> found;
  e = selectNodes(t.core->doc, t.node, expression.c_str(), declarations, nullptr, found);
  if (e != XPD_OK) return e;
  uint64_t written = 0;
  const uint64_t total = deliverNodes(t.core, found, nodes, capacity, &written, e);
  if (e != XPD_OK) return e;
  // Without room for handles the caller is asking for the size and gets the number of matches;
  // otherwise it gets the number of handles stored. With five matches, a call with null nodes
  // reports 5, the capacity to bring to the next call.
  if (count) *count = (!nodes || capacity == 0) ? total : written;
  return XPD_OK;
}

}  // namespace

extern "C" {

XPD_API uint64_t GetElementName(const void* node, char* buffer, uint64_t size, unsigned* err) {
  // The check is nodeOf, so attribute handles are accepted here too, as they are for the value and
  // text below. A document handle gives XPD_E_WRONG_NODE.
  return fetchText(node, buffer, size, err, nodeOf, qualifiedNameView);
}

XPD_API uint64_t GetElementValue(const void* element, char* buffer, uint64_t size, unsigned* err) {
  return fetchText(element, buffer, size, err, nodeOf, elementValueView);
}

XPD_API uint64_t GetElementText(const void* element, char* buffer, uint64_t size, unsigned* err) {
  return fetchText(element, buffer, size, err, nodeOf, elementTextView);
}

XPD_API uint64_t GetAttributeName(const void* attribute, char* buffer, uint64_t size, unsigned* err) {
  return fetchText(attribute, buffer, size, err, attributeOf, qualifiedNameView);
}

XPD_API uint64_t GetAttributeValue(const void* attribute, char* buffer, uint64_t size, unsigned* err) {
  return fetchText(attribute, buffer, size, err, attributeOf, elementValueView);
}

XPD_API unsigned SetElementValue(void* element, const char* value, int isCData) {
  return guardedCode([&]() -> unsigned {
    Target t;
    unsigned e = XPD_OK;
    if (!elementOf(element, t, e)) return e;
    return replaceElementValue(t.node, value, isCData != 0);
  });
}

XPD_API int NodeHasCData(const void* node) {
  Target t;
  unsigned e = XPD_OK;
  // There is no error code: an unusable handle or an attribute gives 0, just like an element
  // without CDATA.
  return elementOf(node, t, e) && hasCDataChild(t.node) ? 1 : 0;
}

XPD_API uint64_t GetAttributes(const void* element, void** attributes, uint64_t capacity, uint64_t* written,
                               unsigned* err) {
  if (written) *written = 0;
  return guarded(err, uint64_t{0}, [&]() -> uint64_t {
    Target t;
    unsigned e = XPD_OK;
    if (!elementOf(element, t, e)) {
      setErr(err, e);
      return 0;
    }
    // Attributes travel as xmlNode pointers because handles store that type; the step casts back
    // to follow the attribute list. Namespace declarations are kept by libxml2 in a separate list
    // and do not show up here.
    auto next = [](xmlNodePtr a) {
      return reinterpret_cast<xmlNodePtr>(reinterpret_cast<xmlAttrPtr>(a)->next);
    };
    uint64_t n = deliverWalk(t.core, reinterpret_cast<xmlNodePtr>(t.node->properties), next, attributes,
                             capacity, written, e);
    setErr(err, e);
    return n;
  });
}

XPD_API unsigned PutAttributeValue(void* attribute, const char* value) {
  return guardedCode([&]() -> unsigned {
    Target t;
    unsigned e = XPD_OK;
    // Works on the attribute behind the handle without looking it up by name; an element's handle
    // is refused.
    if (!attributeOf(attribute, t, e)) return e;
    return replaceAttributeValue(t.node, value);
  });
}

XPD_API unsigned RemoveAttribute(void* element, const char* name) {
  return guardedCode([&]() -> unsigned {
    Target t;
    unsigned e = XPD_OK;
    if (!elementOf(element, t, e)) return e;
    if (!name) return XPD_E_INVALID_ARG;
    xmlAttrPtr attr = findAttribute(t.node, name);
    if (!attr) return XPD_E_NOT_FOUND;
    auto* node = reinterpret_cast<xmlNodePtr>(attr);
    // Parked before unlinking, as in RemoveElement: if parking throws, the attribute is still in
    // its element. Unlinking then clears its parent, the sign by which the core's destructor knows
    // which parked nodes it must free itself.
    t.core->park(node);  // handles of it stay valid
    xmlUnlinkNode(node);
    return XPD_OK;
  });
}

XPD_API unsigned SetAttribute(void* element, const char* name, const char* value) {
  return guardedCode([&]() -> unsigned {
    Target t;
    unsigned e = XPD_OK;
    if (!elementOf(element, t, e)) return e;
    QName qname;
    // "xmlns" and "xmlns:p" are refused because libxml2 keeps declarations apart from attributes.
    // The name must fit the document's encoding, since XML has no character references inside
    // names; a value has no such limit. The length is tested before the text is scanned.
    if (!splitQualifiedName(name, qname) || qname.prefix == "xmlns" || qname.local == "xmlns" ||
        !isEncodableIn(t.core->doc, name) ||
        (value && (std::strlen(value) > XPD_MAX_DOCUMENT_BYTES || !isXmlText(value))))
      return XPD_E_INVALID_ARG;
    // Stays null for a name without prefix: a default namespace applies to elements, not to
    // attributes.
    xmlNsPtr ns = nullptr;
    if (!qname.prefix.empty()) {
      // Searches the element and its ancestors. "xml" needs no declaration, as libxml2 knows that
      // prefix itself, so "xml:lang" is accepted.
      ns = xmlSearchNs(t.core->doc, t.node, BAD_CAST qname.prefix.c_str());
      if (!ns || !ns->href || !*ns->href) return XPD_E_INVALID_ARG;  // unbound prefix
    }
    // Literal text: xmlSetNsProp does not parse entity references in the value.
    xmlAttrPtr attr = xmlSetNsProp(t.node, ns, BAD_CAST qname.local.c_str(), BAD_CAST(value ? value : ""));
    return attr ? XPD_OK : XPD_E_NO_MEMORY;
  });
}

XPD_API unsigned SelectNodes(const void* context, const char* xpath, void** nodes, uint64_t capacity,
                             uint64_t* count) {
  return guardedCode([&] { return select(context, xpath, nodes, capacity, count, false); });
}

XPD_API unsigned SelectNodesInElement(const void* element, const char* xpath, void** nodes, uint64_t capacity,
                                      uint64_t* count) {
  // Differs from SelectNodes only in the flag that makes "/a" start at the context node instead of
  // the document.
  return guardedCode([&] { return select(element, xpath, nodes, capacity, count, true); });
}

}  // extern "C"
