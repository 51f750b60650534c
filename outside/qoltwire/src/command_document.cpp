#include "qoltwire/command_document.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <cctype>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>

#include "qoltwire/wire_protocol.h"
#include "velmora/libxml_quiet.h"

namespace velmora::qoltwire {

const Node* Node::child(std::string_view childName) const {
  for (const Node& c : children)
    if (c.name == childName) return &c;
  return nullptr;
}

namespace {

const Node* findIn(const std::vector<Node>& nodes, std::string_view name) {
  for (const Node& n : nodes) {
    if (n.name == name) return &n;
    if (const Node* hit = findIn(n.children, name)) return hit;
  }
  return nullptr;
}

// ---- writing ----

bool isNameStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool isNameChar(unsigned char c) { return isNameStart(c) || std::isdigit(c) || c == '-' || c == '.'; }

// An XML name with at most one colon, not at either end.
bool validQualifiedName(std::string_view name) {
  if (name.empty() || name.size() > 1024) return false;
  size_t colons = 0;
  bool atStart = true;
  for (unsigned char c : name) {
    if (c == ':') {
      if (atStart || ++colons > 1) return false;
      atStart = true;
      continue;
    }
    if (atStart ? !isNameStart(c) : !isNameChar(c)) return false;
    atStart = false;
  }
  return !atStart;
}

// UTF-8 well-formed, and only characters XML 1.0 can carry.
bool validXmlText(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  for (size_t i = 0; i < n;) {
    unsigned char c = s[i];
    if (c < 0x80) {
      if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
      ++i;
      continue;
    }
    size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || i + len > n) return false;
    uint32_t cp = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    for (size_t k = 1; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF)
      return false;
    i += len;
  }
  return true;
}

void appendEscaped(std::string& out, std::string_view text, bool attribute) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': attribute ? out += "&quot;" : out += c; break;
      case '\r': out += "&#13;"; break;
      case '\n': attribute ? out += "&#10;" : out += c; break;
      case '\t': attribute ? out += "&#9;" : out += c; break;
      default: out += c;
    }
  }
}

void appendCData(std::string& out, std::string_view text) {
  out += "<![CDATA[";
  size_t pos = 0;
  for (size_t hit; (hit = text.find("]]>", pos)) != std::string_view::npos; pos = hit + 2) {
    out.append(text.substr(pos, hit + 2 - pos));
    out += "]]><![CDATA[";
  }
  out.append(text.substr(pos));
  out += "]]>";
}

struct Writer {
  std::string& out;
  std::string error;

  bool node(const Node& n, unsigned depth) {
    if (depth > 64) return fail("parameter tree too deep");
    if (!validQualifiedName(n.name)) return fail("invalid element name: " + n.name);
    if (!validXmlText(n.value)) return fail("value of " + n.name + " is not valid XML text");
    out += '<';
    out += n.name;
    for (const auto& [key, value] : n.attributes) {
      if (!validQualifiedName(key)) return fail("invalid attribute name: " + key);
      if (!validXmlText(value)) return fail("attribute " + key + " is not valid XML text");
      out += ' ';
      out += key;
      out += "=\"";
      appendEscaped(out, value, true);
      out += '"';
    }
    if (n.value.empty() && n.children.empty() && !n.cdata) {
      out += "/>";
      return true;
    }
    out += '>';
    if (n.cdata)
      appendCData(out, n.value);
    else
      appendEscaped(out, n.value, false);
    for (const Node& c : n.children)
      if (!node(c, depth + 1)) return false;
    out += "</";
    out += n.name;
    out += '>';
    return true;
  }

  bool fail(std::string message) {
    error = std::move(message);
    return false;
  }
};

// ---- reading ----

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

struct Reader {
  const std::vector<Namespace>& namespaces;
  const ParseLimits& limits;
  size_t nodes = 0;
  std::string error;

  bool fail(std::string message) {
    if (error.empty()) error = std::move(message);
    return false;
  }

  static bool isCommon(const xmlNs* ns) {
    return ns && ns->href && endsWith(reinterpret_cast<const char*>(ns->href), kCommonNamespacePath);
  }

  std::string qualify(const xmlNs* ns, const xmlChar* local) const {
    std::string name = reinterpret_cast<const char*>(local);
    if (!ns) return name;
    std::string_view href = ns->href ? reinterpret_cast<const char*>(ns->href) : "";
    if (endsWith(href, kCommonNamespacePath)) return "qolt:" + name;
    for (const Namespace& declared : namespaces)
      if (href == declared.uri && !declared.prefix.empty()) return declared.prefix + ":" + name;
    if (endsWith(href, kVendorNamespacePath)) return "vzq:" + name;
    if (ns->prefix) return std::string(reinterpret_cast<const char*>(ns->prefix)) + ":" + name;
    return name;
  }

  // Text of the element's own text and CDATA children.
  static std::string ownText(const xmlNode* element, bool& cdata, bool& hasElements) {
    std::string text;
    cdata = false;
    hasElements = false;
    for (const xmlNode* c = element->children; c; c = c->next) {
      if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
        if (c->content) text += reinterpret_cast<const char*>(c->content);
        if (c->type == XML_CDATA_SECTION_NODE) cdata = true;
      } else if (c->type == XML_ELEMENT_NODE) {
        hasElements = true;
      }
    }
    return text;
  }

  bool element(const xmlNode* e, Node& out, unsigned depth) {
    if (depth > limits.maxDepth) return fail("answer tree too deep");
    if (++nodes > limits.maxNodes) return fail("answer has too many nodes");
    out.name = qualify(e->ns, e->name);
    bool hasElements = false;
    out.value = ownText(e, out.cdata, hasElements);
    if (hasElements && !out.cdata && out.value.find_first_not_of(" \t\r\n") == std::string::npos)
      out.value.clear();
    size_t attrs = 0;
    for (const xmlAttr* a = e->properties; a; a = a->next) {
      if (++attrs > limits.maxAttributes) return fail("element has too many attributes");
      if (++nodes > limits.maxNodes) return fail("answer has too many nodes");
      std::string value;
      for (const xmlNode* t = a->children; t; t = t->next)
        if (t->content) value += reinterpret_cast<const char*>(t->content);
      out.attributes.emplace_back(qualify(a->ns, a->name), std::move(value));
    }
    for (const xmlNode* c = e->children; c; c = c->next) {
      if (c->type != XML_ELEMENT_NODE) continue;
      out.children.emplace_back();
      if (!element(c, out.children.back(), depth + 1)) return false;
    }
    return true;
  }

  static const xmlNode* firstElement(const xmlNode* parent, const char* local) {
    for (const xmlNode* c = parent ? parent->children : nullptr; c; c = c->next)
      if (c->type == XML_ELEMENT_NODE && isCommon(c->ns) &&
          std::strcmp(reinterpret_cast<const char*>(c->name), local) == 0)
        return c;
    return nullptr;
  }
};

// libxml2 builds the whole tree before the limits below are applied to it; markup beyond what the
// limits can allow is refused before parsing, so a document cannot make the tree huge (millions of
// tiny elements, or elements outside param_set that the limits never see).
bool markupWithinLimits(std::string_view text, const ParseLimits& limits) {
  const uint64_t maxTags = 3 * uint64_t(limits.maxNodes) + 64;         // open and close tags, CDATA
  const uint64_t maxAssignments = 2 * uint64_t(limits.maxNodes) + 64;  // attributes, namespaces
  uint64_t tags = 0, assignments = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '<') {
      if (++tags > maxTags) return false;
    } else if (text[i] == '=') {
      size_t j = i + 1;
      while (j < text.size() && (text[j] == ' ' || text[j] == '\t' || text[j] == '\r' || text[j] == '\n'))
        ++j;
      if (j < text.size() && (text[j] == '"' || text[j] == '\'') && ++assignments > maxAssignments)
        return false;
    }
  }
  return true;
}

using QuietErrors = velmora::QuietLibxmlErrors;

struct DocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

// Names one thread's parser may hold before it is made anew. The parser keeps every name it has
// met in its dictionary; a printer sending ever new names must not make that grow without end.
constexpr size_t kMaxParserNames = 4096;

// The calling thread's parser, used again for each document. Making a parser and freeing it (its
// name dictionary), and a document holding on to that dictionary, each take one lock for the whole
// process in libxml2, on which threads that parse at the same time queue. Documents are read
// without the dictionary (XML_PARSE_NODICT: they own copies of their names), so none holds it.
xmlParserCtxt* threadParser() {
  struct Held {
    xmlParserCtxt* parser = nullptr;
    ~Held() {
      if (parser) xmlFreeParserCtxt(parser);
    }
  };
  thread_local Held held;
  if (held.parser && (!held.parser->dict || size_t(xmlDictSize(held.parser->dict)) > kMaxParserNames)) {
    xmlFreeParserCtxt(held.parser);
    held.parser = nullptr;
  }
  if (!held.parser) held.parser = xmlNewParserCtxt();
  return held.parser;
}

}  // namespace

const Node* Document::find(std::string_view name) const { return findIn(params, name); }

std::string Document::value(std::string_view name) const {
  const Node* n = find(name);
  return n ? n->value : std::string();
}

bool writeDocument(const Document& document, const std::string& commonNamespaceUri,
                   const std::vector<Namespace>& namespaces, std::string& out, std::string* error) {
  out.clear();
  Writer w{out, {}};
  auto failed = [&](const std::string& message) {
    if (error) *error = message;
    out.clear();
    return false;
  };
  if (!validXmlText(document.service) || !validXmlText(document.operation) ||
      !validXmlText(commonNamespaceUri))
    return failed("service or operation is not valid XML text");
  out += "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<cmd xmlns:qolt=\"";
  appendEscaped(out, commonNamespaceUri, true);
  out += '"';
  for (const Namespace& ns : namespaces) {
    if (ns.prefix.empty() || ns.prefix == "qolt" || ns.prefix.find(':') != std::string::npos ||
        !validQualifiedName(ns.prefix))
      return failed("invalid namespace prefix: " + ns.prefix);
    if (!validXmlText(ns.uri)) return failed("invalid namespace URI");
    out += " xmlns:";
    out += ns.prefix;
    out += "=\"";
    appendEscaped(out, ns.uri, true);
    out += '"';
  }
  out += "><qolt:contents><qolt:operation>";
  appendEscaped(out, document.operation, false);
  out += "</qolt:operation><qolt:param_set servicetype=\"";
  appendEscaped(out, document.service, true);
  out += "\">";
  for (const Node& n : document.params)
    if (!w.node(n, 0)) return failed(w.error);
  out += "</qolt:param_set></qolt:contents></cmd>\n";
  return true;
}

bool parseDocument(std::string_view text, const std::vector<Namespace>& namespaces, Document& out,
                   std::string* error, const ParseLimits& limits) {
  static std::once_flag init;
  std::call_once(init, [] { xmlInitParser(); });
  out = Document{};
  auto failed = [&](const std::string& message) {
    if (error) *error = message;
    out = Document{};
    return false;
  };
  if (text.size() > limits.maxBytes || text.size() > size_t(INT_MAX)) return failed("document too large");
  if (!markupWithinLimits(text, limits)) return failed("answer has too many nodes");
  // No network, no entity substitution, no DTD loading or default attributes, no huge nodes.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NODICT;
  std::unique_ptr<xmlDoc, DocFree> doc;
  {
    QuietErrors quiet;
    xmlParserCtxt* parser = threadParser();
    if (!parser) return failed("out of memory");
    doc.reset(xmlCtxtReadMemory(parser, text.data(), int(text.size()), nullptr, nullptr, options));
  }
  if (!doc) {
    const xmlError* e = xmlGetLastError();
    return failed(std::string("not well-formed XML") +
                  (e && e->message ? ": " + std::string(e->message) : ""));
  }
  if (doc->intSubset || doc->extSubset) return failed("document carries a DTD");
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  if (!root || std::strcmp(reinterpret_cast<const char*>(root->name), "cmd") != 0)
    return failed("root is not cmd");
  const xmlNode* contents = Reader::firstElement(root, "contents");
  if (!contents) return failed("no qolt:contents");
  Reader reader{namespaces, limits, 0, {}};
  if (const xmlNode* op = Reader::firstElement(contents, "operation")) {
    bool cdata = false, hasElements = false;
    out.operation = Reader::ownText(op, cdata, hasElements);
  }
  const xmlNode* paramSet = Reader::firstElement(contents, "param_set");
  if (paramSet) {
    if (xmlChar* type = xmlGetProp(paramSet, reinterpret_cast<const xmlChar*>("servicetype"))) {
      out.service = reinterpret_cast<const char*>(type);
      xmlFree(type);
    }
    for (const xmlNode* c = paramSet->children; c; c = c->next) {
      if (c->type != XML_ELEMENT_NODE) continue;
      out.params.emplace_back();
      if (!reader.element(c, out.params.back(), 1)) return failed(reader.error);
    }
  }
  return true;
}

}  // namespace velmora::qoltwire
