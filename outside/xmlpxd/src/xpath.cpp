// XPath selections with every namespace the document declares.

#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <cctype>
#include <unordered_set>

#include "internal.h"

namespace velmora::xmlpxd {

namespace {

// Keeps libxml2 from printing XPath errors to stderr; selectNodes reads the cause from
// ctx->lastError instead.
void silentError(void*, xmlErrorPtr) {}

const char* str(const xmlChar* s) { return reinterpret_cast<const char*>(s); }

// Bytes from 0x80 up are accepted one by one, so a multi-byte UTF-8 prefix passes. The colon is
// not a name character here.
bool isNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' ||
         (static_cast<unsigned char>(c) & 0x80);
}

}  // namespace

// Walks the elements in document order without recursion. Repeated prefixes are kept, and default
// declarations are left out because XPath 1.0 cannot refer to them without a prefix.
std::vector<std::pair<std::string, std::string>> collectNamespaces(xmlDocPtr doc) {
  std::vector<std::pair<std::string, std::string>> decls;
  xmlNodePtr root = xmlDocGetRootElement(doc);
  xmlNodePtr cur = root;
  while (cur) {
    if (cur->type == XML_ELEMENT_NODE) {
      for (xmlNsPtr ns = cur->nsDef; ns; ns = ns->next) {
        if (ns->prefix && ns->href) decls.emplace_back(str(ns->prefix), str(ns->href));
      }
      if (cur->children) {
        cur = cur->children;
        continue;
      }
    }
    while (cur && cur != root && !cur->next) cur = cur->parent;
    // Climbing back to the root, or never leaving it, means the tree is done.
    if (!cur || cur == root) break;
    cur = cur->next;
  }
  return decls;
}

const std::vector<std::pair<std::string, std::string>>& documentNamespaces(DocCore& core) {
  // A separate flag, since an empty list is a valid result too. Code that changes declarations
  // must clear it, or selections keep binding the old list.
  if (!core.nsDeclsValid) {
    core.nsDecls = collectNamespaces(core.doc);
    core.nsDeclsValid = true;
  }
  return core.nsDecls;
}

// Reads a list such as xmlns:a='u1' xmlns:b="u2". Null or blank text is a valid empty list. On
// false, out may still hold the declarations read before the error.
bool parseNamespaceDeclarations(const char* text, ExtraNamespaces& out) {
  out.decls.clear();
  if (!text) return true;
  const char* p = text;
  auto skipSpace = [&] {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
  };
  for (;;) {
    skipSpace();
    if (!*p) return true;
    if (std::string_view(p).substr(0, 5) != "xmlns") return false;
    p += 5;
    std::string prefix;
    if (*p == ':') {
      ++p;
      while (isNameChar(*p)) prefix += *p++;
      if (prefix.empty()) return false;
    }
    skipSpace();
    if (*p++ != '=') return false;
    skipSpace();
    const char quote = *p;
    if (quote != '\'' && quote != '"') return false;
    ++p;
    std::string uri;
    while (*p && *p != quote) uri += *p++;
    if (*p != quote) return false;
    ++p;
    // A default declaration must be well formed but is then dropped: in XPath 1.0 an unprefixed
    // name means no namespace.
    if (!prefix.empty()) out.decls.emplace_back(std::move(prefix), std::move(uri));
  }
}

unsigned selectNodes(xmlDocPtr doc, xmlNodePtr context, const char* xpath,
                     const std::vector<std::pair<std::string, std::string>>& docDecls,
                     const ExtraNamespaces* extra, std::vector<xmlNodePtr>& out) {
  out.clear();
  if (!xpath || !*xpath) return XPD_E_INVALID_ARG;
  xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
  if (!ctx) return XPD_E_NO_MEMORY;
  ctx->error = silentError;

  std::unordered_set<std::string> bound;
  bool registered = true;
  auto bind = [&](const std::string& prefix, const std::string& uri) {
    // The first binding of a prefix wins, so the order of the bind calls below sets the
    // precedence: the caller's declarations, then the context's scope from the inside out, then
    // the rest of the document.
    if (bound.insert(prefix).second &&
        xmlXPathRegisterNs(ctx, BAD_CAST prefix.c_str(), BAD_CAST uri.c_str()) != 0)
      registered = false;
  };
  if (extra) {
    for (const auto& [prefix, uri] : extra->decls) bind(prefix, uri);
  }
  // Declarations in scope at the context node win over others of the same prefix.
  xmlNodePtr scope = context->type == XML_ATTRIBUTE_NODE ? context->parent : context;
  for (; scope && scope->type == XML_ELEMENT_NODE; scope = scope->parent) {
    for (xmlNsPtr ns = scope->nsDef; ns; ns = ns->next) {
      if (ns->prefix && ns->href) bind(str(ns->prefix), str(ns->href));
    }
  }
  for (const auto& [prefix, uri] : docDecls) bind(prefix, uri);
  if (!registered) {
    xmlXPathFreeContext(ctx);
    return XPD_E_NO_MEMORY;
  }

  ctx->node = context;
  xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST xpath, ctx);
  unsigned code = XPD_OK;
  if (!result) {
    // A result of another type, such as the number from count(//i), is refused as XPD_E_XPATH,
    // while an empty node set stays XPD_OK with out empty.
    code = ctx->lastError.code == XML_ERR_NO_MEMORY ? XPD_E_NO_MEMORY : XPD_E_XPATH;
  } else if (result->type != XPATH_NODESET) {
    code = XPD_E_XPATH;
  } else if (result->nodesetval) {
    // libxml2 does not promise document order for an evaluated set, so it is sorted before
    // copying.
    xmlXPathNodeSetSort(result->nodesetval);
    const int n = result->nodesetval->nodeNr;
    // An exception must not skip the two frees below, so it becomes a code here.
    try {
      out.reserve(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) {
        xmlNodePtr node = result->nodesetval->nodeTab[i];
        // Text, comment and other nodes are dropped silently. Namespace nodes must not be kept in
        // any case, as they are copies freed together with the result.
        if (node && (node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE)) out.push_back(node);
      }
    } catch (...) {
      out.clear();
      code = XPD_E_NO_MEMORY;
    }
  }
  if (result) xmlXPathFreeObject(result);
  xmlXPathFreeContext(ctx);
  return code;
}

}  // namespace velmora::xmlpxd
