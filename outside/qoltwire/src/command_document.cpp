#include "qoltwire/command_document.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "libxml_reading.h"
#include "plain_xml.h"
#include "qoltwire/libxml_quiet.h"
#include "qoltwire/libxml_text.h"
#include "qoltwire/wire_protocol.h"
#include "xmlSupport/escape.h"
#include "xmlSupport/libxml_setup.h"

namespace velmora::qoltwire {

using velmora::xmlsupport::appendEscaped;
using velmora::xmlsupport::XmlPlace;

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
  for (size_t at = 0; at < text.size();) {
    const size_t length = plainxml::xmlCharacterLength(s + at, text.size() - at);
    if (length == 0) return false;
    at += length;
  }
  return true;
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
      appendEscaped(out, value, XmlPlace::kAttribute);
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
      appendEscaped(out, n.value, XmlPlace::kContent);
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

const char* text(const xmlChar* s) { return reinterpret_cast<const char*>(s); }

// The document is read as libxml2 parses it (SAX2), its parameters handed straight to the sink: no
// libxml2 tree is built and freed on the way. Only the first "contents" below the root, in it the
// first "operation" and the first "param_set" (all of the common namespace), and what lies in that
// param_set are kept.
struct Reader {
  Reader(const std::vector<Namespace>& declared, const ParseLimits& bounds, std::string& serviceOut,
         std::string& operationOut, ParamSink& paramSink)
      : namespaces(declared), limits(bounds), service(serviceOut), operation(operationOut), sink(paramSink) {}

  const std::vector<Namespace>& namespaces;
  const ParseLimits& limits;
  std::string& service;
  std::string& operation;
  ParamSink& sink;

  enum class Role { Other, Root, Contents, Operation, ParamSet, Param };
  struct Open {
    Role role;
    unsigned depth = 0;  // Param: 1 for a child of param_set
    bool hasElements = false;
    bool cdata = false;  // Param: some of its text came as CDATA
  };
  std::vector<Open> open;  // the elements now open, innermost last
  // The text of each open parameter, by depth; kept between parameters so that their room is reused.
  std::vector<std::string> values;
  std::string name, value;  // the name and attribute value being handed over

  size_t nodes = 0;
  std::string error;  // the first limit passed: nothing more is read
  bool rootIsCmd = false;
  bool contentsSeen = false, operationSeen = false, paramSetSeen = false;
  bool sawDtd = false;
  bool outOfMemory = false;

  bool fail(std::string message) {
    if (error.empty()) error = std::move(message);
    return false;
  }

  // An element or attribute name as the prefix and namespace URI libxml2 reports it with. A prefix
  // no declaration binds stays part of the name.
  std::string_view qualify(const xmlChar* prefix, const xmlChar* uri, const xmlChar* local) {
    if (uri && uri != lastUri) {
      lastUri = uri;
      lastPrefix = prefixFor(text(uri));
      lastPrefixLength = lastPrefix ? std::strlen(lastPrefix) : 0;
    }
    const bool named = uri && lastPrefix;
    const char* chosen = named ? lastPrefix : text(prefix);
    if (!chosen) return text(local);
    const size_t prefixLength = named ? lastPrefixLength : std::strlen(chosen);
    const size_t localLength = std::strlen(text(local));
    name.resize(prefixLength + 1 + localLength);  // the room stays from name to name
    std::memcpy(name.data(), chosen, prefixLength);
    name[prefixLength] = ':';
    std::memcpy(name.data() + prefixLength + 1, local, localLength);
    return name;
  }

  // The prefix this reader names a namespace with; null for the document's own.
  const char* prefixFor(std::string_view href) const {
    if (endsWith(href, kCommonNamespacePath)) return "qolt";
    for (const Namespace& declared : namespaces)
      if (href == declared.uri && !declared.prefix.empty()) return declared.prefix.c_str();
    if (endsWith(href, kVendorNamespacePath)) return "vzq";
    return nullptr;
  }
  // libxml2 keeps one copy of each URI for the parse: most names repeat the last one.
  const xmlChar* lastUri = nullptr;
  const char* lastPrefix = nullptr;
  size_t lastPrefixLength = 0;

  static bool isCommon(const xmlChar* uri, const xmlChar* local, const char* wanted) {
    return uri && endsWith(text(uri), kCommonNamespacePath) && std::strcmp(text(local), wanted) == 0;
  }

  Role roleBelow(const Open& parent, const xmlChar* local, const xmlChar* uri) {
    switch (parent.role) {
      case Role::Root:
        if (!contentsSeen && isCommon(uri, local, "contents")) return contentsSeen = true, Role::Contents;
        return Role::Other;
      case Role::Contents:
        if (!operationSeen && isCommon(uri, local, "operation")) return operationSeen = true, Role::Operation;
        if (!paramSetSeen && isCommon(uri, local, "param_set")) return paramSetSeen = true, Role::ParamSet;
        return Role::Other;
      case Role::ParamSet:
      case Role::Param: return error.empty() ? Role::Param : Role::Other;
      default: return Role::Other;
    }
  }

  void startElement(const xmlChar* local, const xmlChar* prefix, const xmlChar* uri, int attributeCount,
                    const xmlChar** attributes) {
    if (open.empty()) {
      rootIsCmd = !(prefix && !uri) && std::strcmp(text(local), "cmd") == 0;
      open.push_back({Role::Root});
      return;
    }
    Open& parent = open.back();
    parent.hasElements = true;
    Open element{roleBelow(parent, local, uri)};
    if (element.role == Role::ParamSet) {
      // The first attribute of that local name, whatever its namespace.
      for (int i = 0; i < attributeCount; ++i) {
        const xmlChar** a = attributes + 5 * i;  // local name, prefix, URI, value, value end
        if (std::strcmp(text(a[0]), "servicetype") == 0) {
          libxmlAttributeValue(a[3], a[4], service);
          break;
        }
      }
    } else if (element.role == Role::Param) {
      element.depth = parent.role == Role::Param ? parent.depth + 1 : 1;
      if (!readParam(element, local, prefix, uri, attributeCount, attributes)) element = {Role::Other};
    }
    open.push_back(element);
  }

  bool readParam(const Open& element, const xmlChar* local, const xmlChar* prefix, const xmlChar* uri,
                 int attributeCount, const xmlChar** attributes) {
    if (element.depth > limits.maxDepth) return fail("answer tree too deep");
    if (++nodes > limits.maxNodes) return fail("answer has too many nodes");
    if (values.size() < element.depth) values.resize(element.depth);
    values[element.depth - 1].clear();
    sink.openParam(qualify(prefix, uri, local), std::min(size_t(attributeCount), limits.maxAttributes));
    for (int i = 0; i < attributeCount; ++i) {
      if (size_t(i) + 1 > limits.maxAttributes) return fail("element has too many attributes");
      if (++nodes > limits.maxNodes) return fail("answer has too many nodes");
      const xmlChar** a = attributes + 5 * i;
      libxmlAttributeValue(a[3], a[4], value);
      sink.addAttribute(qualify(a[1], a[2], a[0]), value);
    }
    return true;
  }

  void characters(const xmlChar* chars, int length, bool cdata) {
    if (open.empty()) return;
    Open& element = open.back();
    if (element.role == Role::Operation) operation.append(text(chars), size_t(length));
    if (element.role != Role::Param) return;
    values[element.depth - 1].append(text(chars), size_t(length));
    element.cdata = element.cdata || cdata;
  }

  void endElement() {
    if (open.empty()) return;
    const Open& element = open.back();
    if (element.role == Role::Param) {
      // Text that only lays out child elements is no value.
      std::string& text = values[element.depth - 1];
      if (element.hasElements && !element.cdata && text.find_first_not_of(" \t\r\n") == std::string::npos)
        text.clear();
      sink.closeParam(text, element.cdata);
    }
    open.pop_back();
  }
};

// Builds the Document's parameter tree.
class DocumentSink final : public ParamSink {
 public:
  explicit DocumentSink(std::vector<Node>& params) : params_(params) {}
  void openParam(std::string_view name, size_t attributeCount) override {
    std::vector<Node>& siblings = open_.empty() ? params_ : open_.back()->children;
    Node& node = siblings.emplace_back();  // stays put: siblings grow only once this one has ended
    open_.push_back(&node);
    node.name = name;
    node.attributes.reserve(attributeCount);
  }
  void addAttribute(std::string_view name, std::string_view value) override {
    open_.back()->attributes.emplace_back(std::string(name), std::string(value));
  }
  void closeParam(std::string_view value, bool cdata) override {
    Node& node = *open_.back();
    node.value = value;
    node.cdata = cdata;
    open_.pop_back();
  }
  void restart() override {
    params_.clear();
    open_.clear();
  }

 private:
  std::vector<Node>& params_;
  std::vector<Node*> open_;
};

// The SAX2 callbacks: each hands its event to the thread's Reader, which the parser carries. Nothing
// may be thrown through libxml2: running out of memory stops the parse.
Reader& readerOf(void* parser) {
  return *static_cast<Reader*>(static_cast<xmlParserCtxt*>(parser)->_private);
}

template <typename Step>
void guarded(void* parser, Step step) {
  Reader& reader = readerOf(parser);
  if (reader.outOfMemory) return;
  try {
    step(reader);
  } catch (const std::bad_alloc&) {
    reader.outOfMemory = true;
    xmlStopParser(static_cast<xmlParserCtxt*>(parser));
  }
}

void onStartElement(void* parser, const xmlChar* local, const xmlChar* prefix, const xmlChar* uri, int,
                    const xmlChar**, int attributeCount, int, const xmlChar** attributes) {
  guarded(parser, [&](Reader& r) { r.startElement(local, prefix, uri, attributeCount, attributes); });
}

void onEndElement(void* parser, const xmlChar*, const xmlChar*, const xmlChar*) {
  guarded(parser, [](Reader& r) { r.endElement(); });
}

void onCharacters(void* parser, const xmlChar* chars, int length) {
  guarded(parser, [&](Reader& r) { r.characters(chars, length, false); });
}

void onCdata(void* parser, const xmlChar* chars, int length) {
  guarded(parser, [&](Reader& r) { r.characters(chars, length, true); });
}

// A document type declaration is refused: nothing of it (entities, defaults) is read.
void onDocumentType(void* parser, const xmlChar*, const xmlChar*, const xmlChar*) {
  readerOf(parser).sawDtd = true;
  xmlStopParser(static_cast<xmlParserCtxt*>(parser));
}

xmlSAXHandler readerCallbacks() {
  xmlSAXHandler callbacks{};
  callbacks.initialized = XML_SAX2_MAGIC;
  callbacks.startElementNs = onStartElement;
  callbacks.endElementNs = onEndElement;
  callbacks.characters = onCharacters;
  callbacks.ignorableWhitespace = onCharacters;  // blanks are text like any other
  callbacks.cdataBlock = onCdata;
  callbacks.internalSubset = onDocumentType;
  return callbacks;
}

// The parser reads the whole document before it is known whether the limits below allow it; markup
// beyond what they can allow is refused before parsing (millions of tiny elements, or elements
// outside param_set that the limits never see).
// Each of the byte sought in text, one memchr at a time; false when visit says so.
template <typename Visit>
bool eachByte(std::string_view text, char wanted, Visit visit) {
  const char* end = text.data() + text.size();
  for (const char* at = text.data(); at < end; ++at) {
    at = static_cast<const char*>(std::memchr(at, wanted, size_t(end - at)));
    if (!at) return true;
    if (!visit(at)) return false;
  }
  return true;
}

bool markupWithinLimits(std::string_view text, const ParseLimits& limits) {
  const uint64_t maxTags = 3 * uint64_t(limits.maxNodes) + 64;         // open and close tags, CDATA
  const uint64_t maxAssignments = 2 * uint64_t(limits.maxNodes) + 64;  // attributes, namespaces
  // Each tag counted takes its own "<", each assignment its own "=" and quote: a text too short to
  // hold more than the bounds allow needs no scan, which is every usual answer.
  if (text.size() <= maxTags && text.size() / 2 <= maxAssignments) return true;
  uint64_t tags = 0, assignments = 0;
  const char* end = text.data() + text.size();
  return eachByte(text, '<', [&](const char*) { return ++tags <= maxTags; }) &&
         eachByte(text, '=', [&](const char* at) {
           const char* next = at + 1;
           while (next < end && (*next == ' ' || *next == '\t' || *next == '\r' || *next == '\n')) ++next;
           return !(next < end && (*next == '"' || *next == '\'') && ++assignments > maxAssignments);
         });
}

using QuietErrors = velmora::QuietLibxmlErrors;

// Names one thread's parser may hold before it is made anew. The parser keeps every name it has
// met in its dictionary; a printer sending ever new names must not make that grow without end.
constexpr size_t kMaxParserNames = 4096;

// The calling thread's parser, used again for each document. Making a parser and freeing it (its
// name dictionary), and a libxml2 document holding on to that dictionary, each take one lock for
// the whole process, on which threads that parse at the same time queue; the reader builds no
// libxml2 document.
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
  appendEscaped(out, commonNamespaceUri, XmlPlace::kAttribute);
  out += '"';
  for (const Namespace& ns : namespaces) {
    if (ns.prefix.empty() || ns.prefix == "qolt" || ns.prefix.find(':') != std::string::npos ||
        !validQualifiedName(ns.prefix))
      return failed("invalid namespace prefix: " + ns.prefix);
    if (!validXmlText(ns.uri)) return failed("invalid namespace URI");
    out += " xmlns:";
    out += ns.prefix;
    out += "=\"";
    appendEscaped(out, ns.uri, XmlPlace::kAttribute);
    out += '"';
  }
  out += "><qolt:contents><qolt:operation>";
  appendEscaped(out, document.operation, XmlPlace::kContent);
  out += "</qolt:operation><qolt:param_set servicetype=\"";
  appendEscaped(out, document.service, XmlPlace::kAttribute);
  out += "\">";
  for (const Node& n : document.params)
    if (!w.node(n, 0)) return failed(w.error);
  out += "</qolt:param_set></qolt:contents></cmd>\n";
  return true;
}

namespace {

// The events of a plain document, handed to the reader as they are read, as libxml2 would hand
// them over.
class PlainEvents final : public plainxml::Handler {
 public:
  // fields: room for the attributes of one element, as libxml2 lists them.
  PlainEvents(Reader& reader, std::vector<const xmlChar*>& fields) : reader_(reader), fields_(fields) {}

  void startElement(const char* arena, const plainxml::Name& name, const plainxml::Attribute* attributes,
                    size_t attributeCount) override {
    const auto* base = reinterpret_cast<const xmlChar*>(arena);
    auto at = [base](uint32_t offset) { return offset == plainxml::kNone ? nullptr : base + offset; };
    fields_.clear();
    for (size_t i = 0; i < attributeCount; ++i) {
      const plainxml::Attribute& a = attributes[i];
      fields_.insert(fields_.end(), {at(a.name.local), at(a.name.prefix), at(a.name.uri), base + a.value,
                                     base + a.valueEnd});
    }
    reader_.startElement(at(name.local), at(name.prefix), at(name.uri), int(attributeCount), fields_.data());
  }
  void endElement() override { reader_.endElement(); }
  void text(const char* chars, size_t length) override {
    reader_.characters(reinterpret_cast<const xmlChar*>(chars), int(length), false);
  }

 private:
  Reader& reader_;
  std::vector<const xmlChar*>& fields_;  // local name, prefix, URI, value, value end of each
};

bool readPlainly(std::string_view text, Reader& reader) {
  // Their room serves the thread's next answer.
  thread_local plainxml::Document document;
  thread_local std::vector<const xmlChar*> fields;
  PlainEvents events(reader, fields);
  const bool plain = plainxml::tokenize(text, document, events);
  document.trim();
  return plain;
}

// libxml2's reading: its verdict on well-formedness.
bool readWithLibxml2(std::string_view text, Reader& reader) {
  // No network, no entity substitution, no DTD loading or default attributes, no huge nodes.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  QuietErrors quiet;
  xmlParserCtxt* parser = threadParser();
  if (!parser) throw std::bad_alloc();
  static const xmlSAXHandler callbacks = readerCallbacks();
  *parser->sax = callbacks;
  parser->_private = &reader;
  xmlCtxtReadMemory(parser, text.data(), int(text.size()), nullptr, nullptr, options);
  parser->_private = nullptr;
  return parser->wellFormed != 0;
}

bool parseParamsReading(bool plainFirst, std::string_view text, const std::vector<Namespace>& namespaces,
                        std::string& service, std::string& operation, ParamSink& sink, std::string* error,
                        const ParseLimits& limits) {
  velmora::xmlsupport::setUp();
  service.clear();
  operation.clear();
  auto failed = [&](const std::string& message) {
    if (error) *error = message;
    return false;
  };
  if (text.size() > limits.maxBytes || text.size() > size_t(INT_MAX)) return failed("document too large");
  if (!markupWithinLimits(text, limits)) return failed("answer has too many nodes");
  std::optional<Reader> read;
  read.emplace(namespaces, limits, service, operation, sink);
  bool wellFormed = plainFirst && readPlainly(text, *read);
  if (!wellFormed) {
    if (plainFirst) {
      // What the plain reading handed over before it declined is read again by libxml2.
      sink.restart();
      service.clear();
      operation.clear();
      read.emplace(namespaces, limits, service, operation, sink);
    }
    wellFormed = readWithLibxml2(text, *read);
  }
  const Reader& reader = *read;
  if (reader.outOfMemory) throw std::bad_alloc();
  if (reader.sawDtd) return failed("document carries a DTD");
  if (!wellFormed) {
    const xmlError* e = xmlGetLastError();
    return failed(std::string("not well-formed XML") +
                  (e && e->message ? ": " + std::string(e->message) : ""));
  }
  if (!reader.rootIsCmd) return failed("root is not cmd");
  if (!reader.contentsSeen) return failed("no qolt:contents");
  if (!reader.error.empty()) return failed(reader.error);
  return true;
}

}  // namespace

bool parseParams(std::string_view text, const std::vector<Namespace>& namespaces, std::string& service,
                 std::string& operation, ParamSink& sink, std::string* error, const ParseLimits& limits) {
  return parseParamsReading(true, text, namespaces, service, operation, sink, error, limits);
}

bool detail::parseParamsWithLibxml2(std::string_view text, const std::vector<Namespace>& namespaces,
                                    std::string& service, std::string& operation, ParamSink& sink,
                                    std::string* error, const ParseLimits& limits) {
  return parseParamsReading(false, text, namespaces, service, operation, sink, error, limits);
}

bool parseDocument(std::string_view text, const std::vector<Namespace>& namespaces, Document& out,
                   std::string* error, const ParseLimits& limits) {
  out = Document{};
  bool parsed = false;
  try {
    DocumentSink sink(out.params);
    parsed = parseParams(text, namespaces, out.service, out.operation, sink, error, limits);
  } catch (...) {
    out = Document{};
    throw;
  }
  if (!parsed) out = Document{};
  return parsed;
}

}  // namespace velmora::qoltwire
