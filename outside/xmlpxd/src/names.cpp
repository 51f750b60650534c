// Names, namespaces of new elements, and value replacement.

#include <libxml/tree.h>

#include <cstring>

#include "internal.h"

namespace velmora::xmlpxd {

namespace {

const char* str(const xmlChar* s) { return reinterpret_cast<const char*>(s); }

// A namespace declaration with an empty URI (xmlns="") means "no namespace".
xmlNsPtr effective(xmlNsPtr ns) { return ns && ns->href && *ns->href ? ns : nullptr; }

// Adds one text or CDATA node before `before` (or at the end when it is null).
bool insertValueNode(xmlNodePtr element, xmlNodePtr before, const char* text, size_t len, bool cdata) {
  xmlNodePtr node = cdata ? xmlNewCDataBlock(element->doc, BAD_CAST text, static_cast<int>(len))
                          : xmlNewDocTextLen(element->doc, BAD_CAST text, static_cast<int>(len));
  if (!node) return false;
  // Neither call merges: no text node is left beside the insertion point.
  if (before) {
    xmlAddPrevSibling(before, node);
  } else {
    xmlAddChild(element, node);
  }
  return true;
}

}  // namespace

bool splitQualifiedName(const char* text, QName& out) {
  if (!text || !*text || xmlValidateQName(BAD_CAST text, 0) != 0) return false;
  const char* colon = std::strchr(text, ':');
  if (colon) {
    out.prefix.assign(text, colon);
    out.local.assign(colon + 1);
  } else {
    out.prefix.clear();
    out.local.assign(text);
  }
  return true;
}

bool nameEquals(xmlNodePtr node, std::string_view qname) {
  std::string_view local = qname;
  if (node->ns && node->ns->prefix) {
    std::string_view prefix = str(node->ns->prefix);
    if (qname.size() <= prefix.size() || qname.substr(0, prefix.size()) != prefix ||
        qname[prefix.size()] != ':')
      return false;
    local = qname.substr(prefix.size() + 1);
  }
  return node->name && local == str(node->name);
}

xmlNodePtr newElementFor(xmlNodePtr parent, const char* qname, const char* namespaceURI, unsigned& err) {
  QName name;
  if (!splitQualifiedName(qname, name) || name.prefix == "xmlns" || !isEncodableIn(parent->doc, qname) ||
      (namespaceURI && !isXmlText(namespaceURI))) {
    err = XPD_E_INVALID_ARG;
    return nullptr;
  }
  xmlDocPtr doc = parent->doc;
  const xmlChar* prefix = name.prefix.empty() ? nullptr : BAD_CAST name.prefix.c_str();
  xmlNsPtr inScope = xmlSearchNs(doc, parent, prefix);
  const bool hasUri = namespaceURI && *namespaceURI;

  xmlNsPtr ns = nullptr;
  bool declare = false;
  if (hasUri) {
    if (inScope && inScope->href && std::strcmp(str(inScope->href), namespaceURI) == 0) {
      ns = inScope;
    } else if (name.prefix == "xml") {
      err = XPD_E_INVALID_ARG;  // "xml" is bound for good
      return nullptr;
    } else {
      declare = true;
    }
  } else if (prefix) {
    ns = effective(inScope);
    if (!ns) {
      err = XPD_E_INVALID_ARG;  // unbound prefix
      return nullptr;
    }
  } else {
    ns = effective(inScope);  // the default namespace in scope, if any
  }

  xmlNodePtr element = xmlNewDocNode(doc, ns, BAD_CAST name.local.c_str(), nullptr);
  if (!element) {
    err = XPD_E_NO_MEMORY;
    return nullptr;
  }
  if (declare) {
    xmlNsPtr own = xmlNewNs(element, BAD_CAST namespaceURI, prefix);
    if (!own) {
      xmlFreeNode(element);
      err = XPD_E_NO_MEMORY;
      return nullptr;
    }
    xmlSetNs(element, own);
  }
  err = XPD_OK;
  return element;
}

unsigned replaceElementValue(xmlNodePtr element, const char* value, bool cdata) {
  if (value && (std::strlen(value) > XPD_MAX_DOCUMENT_BYTES || !isXmlText(value) ||
                (cdata && !isEncodableIn(element->doc, value))))
    return XPD_E_INVALID_ARG;
  for (xmlNodePtr child = element->children; child;) {
    xmlNodePtr next = child->next;
    if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE ||
        child->type == XML_ENTITY_REF_NODE) {
      xmlUnlinkNode(child);
      xmlFreeNode(child);  // text-like nodes never have handles
    }
    child = next;
  }
  if (!value || !*value) return XPD_OK;
  xmlNodePtr before = element->children;
  const std::string_view text(value);
  if (!cdata)
    return insertValueNode(element, before, text.data(), text.size(), false) ? XPD_OK : XPD_E_NO_MEMORY;
  // "]]>" cannot appear inside one CDATA section: cut after "]]" so the next section starts
  // with ">"; read back, the sections join to the original text.
  size_t start = 0;
  for (;;) {
    size_t end = text.find("]]>", start);
    size_t stop = end == std::string_view::npos ? text.size() : end + 2;
    if (!insertValueNode(element, before, text.data() + start, stop - start, true)) return XPD_E_NO_MEMORY;
    if (end == std::string_view::npos) return XPD_OK;
    start = stop;
  }
}

unsigned replaceAttributeValue(xmlNodePtr attribute, const char* value) {
  if (!value) value = "";
  if (std::strlen(value) > XPD_MAX_DOCUMENT_BYTES || !isXmlText(value)) return XPD_E_INVALID_ARG;
  xmlNodePtr text = xmlNewDocText(attribute->doc, BAD_CAST value);
  if (!text) return XPD_E_NO_MEMORY;
  auto* attr = reinterpret_cast<xmlAttrPtr>(attribute);
  if (attr->children) xmlFreeNodeList(attr->children);
  text->parent = attribute;
  attr->children = attr->last = text;
  return XPD_OK;
}

}  // namespace velmora::xmlpxd
