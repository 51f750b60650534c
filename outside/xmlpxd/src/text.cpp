// Text checks, node texts and the two-call delivery helpers.

#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/xmlmemory.h>
#include <strings.h>

#include <cctype>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

#include "internal.h"

namespace velmora::xmlpxd {

namespace {

// Decodes one UTF-8 sequence at s; 0 on a malformed, overlong or surrogate sequence.
size_t decodeUtf8(const unsigned char* s, uint32_t& cp) {
  if (s[0] < 0x80) {
    cp = s[0];
    return 1;
  }
  size_t len;
  uint32_t min;
  if ((s[0] & 0xE0) == 0xC0) {
    len = 2, cp = s[0] & 0x1F, min = 0x80;
  } else if ((s[0] & 0xF0) == 0xE0) {
    len = 3, cp = s[0] & 0x0F, min = 0x800;
  } else if ((s[0] & 0xF8) == 0xF0) {
    len = 4, cp = s[0] & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  for (size_t i = 1; i < len; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;  // also stops at the terminator
    cp = (cp << 6) | (s[i] & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

bool isXmlChar(uint32_t cp) {
  if (cp < 0x20) return cp == 0x09 || cp == 0x0A || cp == 0x0D;
  return cp != 0xFFFE && cp != 0xFFFF;
}

bool isAscii(const char* text) {
  for (const auto* s = reinterpret_cast<const unsigned char*>(text); *s; ++s) {
    if (*s >= 0x80) return false;
  }
  return true;
}

struct Buffers {
  xmlBufferPtr encoded = xmlBufferCreate();
  xmlBufferPtr decoded = xmlBufferCreate();
  xmlBufferPtr input = xmlBufferCreate();
  ~Buffers() {
    for (xmlBufferPtr b : {encoded, decoded, input}) {
      if (b) xmlBufferFree(b);
    }
  }
  bool ok() const { return encoded && decoded && input; }
};

// Encodes text and decodes it again; libxml2 writes a character reference for anything the
// encoding lacks, so the text comes back unchanged exactly when the encoding holds all of it.
bool roundTrips(xmlCharEncodingHandlerPtr handler, const char* text) {
  QuietErrors quiet;
  Buffers b;
  const int length = static_cast<int>(std::strlen(text));
  if (!b.ok() || xmlBufferAdd(b.input, BAD_CAST text, length) != 0) return false;
  if (xmlCharEncOutFunc(handler, b.encoded, b.input) < 0 || xmlBufferLength(b.input) != 0) return false;
  while (xmlBufferLength(b.encoded) > 0) {
    const int before = xmlBufferLength(b.encoded);
    xmlCharEncInFunc(handler, b.decoded, b.encoded);
    if (xmlBufferLength(b.encoded) == before) return false;  // no progress: undecodable
  }
  return xmlBufferLength(b.decoded) == length &&
         std::memcmp(xmlBufferContent(b.decoded), text, static_cast<size_t>(length)) == 0;
}

// A small document saved in the encoding parses again to the same root, text and attribute. The
// text holds characters most encodings lack: libxml2 writes those as character references, but
// some converters (those it reaches through ICU under names iconv does not know) garble the markup
// around them instead.
bool parsesBack(const char* encoding) {
  static const char* const kProbe = "t\xE2\x82\xAC\xF4\x8F\xBF\xBF";
  QuietErrors quiet;
  xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
  if (!doc) return false;
  xmlNodePtr root = xmlNewDocNode(doc, nullptr, BAD_CAST "r", nullptr);
  if (root) xmlDocSetRootElement(doc, root);
  xmlChar* mem = nullptr;
  int size = 0;
  if (root && xmlNewProp(root, BAD_CAST "a", BAD_CAST kProbe) &&
      xmlNewTextChild(root, nullptr, BAD_CAST "n", BAD_CAST kProbe))
    xmlDocDumpMemoryEnc(doc, &mem, &size, encoding);
  xmlFreeDoc(doc);
  if (!mem) return false;
  xmlDocPtr back = xmlReadMemory(reinterpret_cast<const char*>(mem), size, nullptr, nullptr,
                                 XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  xmlFree(mem);
  if (!back) return false;
  xmlNodePtr r = xmlDocGetRootElement(back);
  xmlNodePtr n = r ? xmlFirstElementChild(r) : nullptr;
  xmlChar* a = r ? xmlGetProp(r, BAD_CAST "a") : nullptr;
  xmlChar* t = n ? xmlNodeGetContent(n) : nullptr;
  const bool ok = r && xmlStrEqual(r->name, BAD_CAST "r") && xmlStrEqual(a, BAD_CAST kProbe) &&
                  xmlStrEqual(t, BAD_CAST kProbe);
  if (a) xmlFree(a);
  if (t) xmlFree(t);
  xmlFreeDoc(back);
  return ok;
}

void appendContent(std::string& out, xmlNodePtr node) {
  if (node->content) out += reinterpret_cast<const char*>(node->content);
}

}  // namespace

bool isXmlText(const char* text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  while (*s) {
    uint32_t cp = 0;
    size_t n = decodeUtf8(s, cp);
    if (n == 0 || !isXmlChar(cp)) return false;
    s += n;
  }
  return true;
}

bool isEncodableIn(xmlDocPtr doc, const char* text) {
  if (!doc || !doc->encoding || isAscii(text)) return true;
  const char* encoding = reinterpret_cast<const char*>(doc->encoding);
  if (strcasecmp(encoding, "UTF-8") == 0 || strcasecmp(encoding, "UTF8") == 0) return true;
  xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(encoding);
  if (!handler) return false;
  const bool ok = roundTrips(handler, text);
  xmlCharEncCloseFunc(handler);
  return ok;
}

bool isReadableEncoding(const char* name) {
  if (!name) return false;
  std::string key(name);
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static std::mutex mutex;
  // Never destroyed: a worker may read a document while the process's exit handlers run.
  static auto* const known = new std::unordered_map<std::string, bool>;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (auto it = known->find(key); it != known->end()) return it->second;
  }
  xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(name);
  if (!handler) return false;
  bool ok = roundTrips(handler, "<?xml version=\"1.0\"?><r/>");
  xmlCharEncCloseFunc(handler);
  // Some encodings convert both ways yet give files the parser cannot start on (UTF-7 encodes the
  // declaration itself), so a file is written and read back once.
  ok = ok && parsesBack(name);
  std::lock_guard<std::mutex> lock(mutex);
  known->emplace(std::move(key), ok);
  return ok;
}

std::string qualifiedName(xmlNodePtr node) {
  std::string name;
  if (node->ns && node->ns->prefix) {
    name = reinterpret_cast<const char*>(node->ns->prefix);
    name += ':';
  }
  if (node->name) name += reinterpret_cast<const char*>(node->name);
  return name;
}

std::string elementValue(xmlNodePtr node) {
  std::string value;
  for (xmlNodePtr child = node->children; child; child = child->next) {
    if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) appendContent(value, child);
  }
  return value;
}

std::string elementText(xmlNodePtr node) {
  if (node->type == XML_ATTRIBUTE_NODE) return elementValue(node);
  std::string text;
  // Iterative walk: depth is bounded by the parser, but a built tree could be deeper.
  xmlNodePtr cur = node->children;
  while (cur) {
    if (cur->type == XML_TEXT_NODE || cur->type == XML_CDATA_SECTION_NODE) {
      appendContent(text, cur);
    } else if (cur->type == XML_ELEMENT_NODE && cur->children) {
      cur = cur->children;
      continue;
    }
    while (cur && !cur->next) {
      cur = cur->parent;
      if (cur == node) return text;
    }
    if (cur) cur = cur->next;
  }
  return text;
}

std::string_view qualifiedNameView(xmlNodePtr node, std::string& scratch) {
  if (node->ns && node->ns->prefix) return scratch = qualifiedName(node);
  return node->name ? std::string_view(reinterpret_cast<const char*>(node->name)) : std::string_view();
}

namespace {

// The document's own text of a node whose only child is one text or CDATA node (nothing for a node
// without children); any other node's text built by build into scratch.
std::string_view wholeOrBuilt(xmlNodePtr node, std::string& scratch, std::string (*build)(xmlNodePtr)) {
  xmlNodePtr child = node->children;
  if (!child) return {};
  if (!child->next && (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE))
    return child->content ? std::string_view(reinterpret_cast<const char*>(child->content))
                          : std::string_view();
  return scratch = build(node);
}

}  // namespace

std::string_view elementValueView(xmlNodePtr node, std::string& scratch) {
  return wholeOrBuilt(node, scratch, elementValue);
}

std::string_view elementTextView(xmlNodePtr node, std::string& scratch) {
  return wholeOrBuilt(node, scratch, elementText);
}

bool hasCDataChild(xmlNodePtr node) {
  for (xmlNodePtr child = node->children; child; child = child->next) {
    if (child->type == XML_CDATA_SECTION_NODE) return true;
  }
  return false;
}

uint64_t deliverText(std::string_view text, char* buffer, uint64_t size, unsigned& err) {
  err = XPD_OK;
  if (!buffer || size == 0) return text.size();
  size_t n = text.size();
  if (size < n + 1) {
    n = static_cast<size_t>(size - 1);
    err = XPD_E_BUFFER_TOO_SMALL;
  }
  if (n) std::memcpy(buffer, text.data(), n);  // an empty view may hold no pointer at all
  buffer[n] = '\0';
  return text.size();
}

uint64_t deliverBytes(const void* data, size_t length, void* buffer, uint64_t size, unsigned& err) {
  err = XPD_OK;
  if (!buffer || size == 0) return length;
  size_t n = length;
  if (size < n) {
    n = static_cast<size_t>(size);
    err = XPD_E_BUFFER_TOO_SMALL;
  }
  if (n) std::memcpy(buffer, data, n);
  return length;
}

void dropHandles(void** out, uint64_t count) {
  for (uint64_t j = 0; j < count; ++j) {
    auto* h = static_cast<NodeHandle*>(out[j]);
    h->magic = kDeadMagic;
    release(h->core);
    delete h;
    out[j] = nullptr;
  }
}

uint64_t deliverNodes(DocCore* core, const std::vector<xmlNodePtr>& nodes, void** out, uint64_t capacity,
                      uint64_t* written, unsigned& err) {
  err = XPD_OK;
  if (written) *written = 0;
  if (!out || capacity == 0) return nodes.size();
  const size_t n = capacity < nodes.size() ? static_cast<size_t>(capacity) : nodes.size();
  for (size_t i = 0; i < n; ++i) {
    out[i] = newNodeHandle(core, nodes[i]);
    if (!out[i]) {
      dropHandles(out, i);
      err = XPD_E_NO_MEMORY;
      return nodes.size();
    }
  }
  if (written) *written = n;
  return nodes.size();
}

}  // namespace velmora::xmlpxd
