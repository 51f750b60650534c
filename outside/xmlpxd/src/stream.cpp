// Streaming reads: the elements of a document handed to the caller as the parser meets them, with
// no tree built. The same safe options and entity refusal as the document parse.

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "exports.h"
#include "qoltwire/libxml_text.h"

namespace velmora::xmlpxd {

namespace {

// What one streaming read keeps while the parser runs.
struct Stream {
  xmlParserCtxtPtr ctxt = nullptr;
  uint32_t maxDepth = 0;
  XpdStreamElementFn* onElement = nullptr;
  void* context = nullptr;
  uint32_t depth = 0;   // of the next element to start
  bool failed = false;  // out of memory
  std::string name;
  std::string text;  // of the open element at maxDepth
  std::vector<std::string> attributeTexts;
  std::vector<xpattrinfo_t> attributes;
};

Stream& streamOf(void* ctx) { return *static_cast<Stream*>(static_cast<xmlParserCtxtPtr>(ctx)->_private); }

// The parser's callbacks run inside libxml2: nothing may be thrown through it.
template <class F>
void fenced(void* ctx, F&& body) noexcept {
  Stream& stream = streamOf(ctx);
  if (stream.failed) return;
  try {
    body(stream);
  } catch (...) {
    stream.failed = true;
    xmlStopParser(stream.ctxt);
  }
}

const char* textOf(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

void qualified(std::string& out, const xmlChar* prefix, const xmlChar* local) {
  out.clear();
  if (prefix) {
    out += textOf(prefix);
    out += ':';
  }
  out += textOf(local);
}

void onStart(void* ctx, const xmlChar* local, const xmlChar* prefix, const xmlChar* uri, int, const xmlChar**,
             int count, int, const xmlChar** given) {
  fenced(ctx, [&](Stream& stream) {
    const uint32_t depth = stream.depth++;
    if (depth > stream.maxDepth) return;
    if (depth == stream.maxDepth) stream.text.clear();
    qualified(stream.name, prefix, local);
    // Five pointers an attribute: local name, prefix, URI, value start, value end.
    const size_t attributes = count > 0 ? static_cast<size_t>(count) : 0;
    stream.attributeTexts.resize(attributes * 2);
    stream.attributes.resize(attributes);
    for (size_t i = 0; i < attributes; ++i) {
      const xmlChar* const* a = given + i * 5;
      qualified(stream.attributeTexts[i * 2], a[1], a[0]);
      velmora::libxmlAttributeValue(a[3], a[4], stream.attributeTexts[i * 2 + 1]);
    }
    for (size_t i = 0; i < attributes; ++i)
      stream.attributes[i] = {stream.attributeTexts[i * 2].c_str(), stream.attributeTexts[i * 2 + 1].c_str()};
    const XpdStreamedElement element{
        depth, 0, stream.name.c_str(), textOf(uri), stream.attributes.data(), attributes, ""};
    stream.onElement(stream.context, &element);
  });
}

void onEnd(void* ctx, const xmlChar* local, const xmlChar* prefix, const xmlChar* uri) {
  fenced(ctx, [&](Stream& stream) {
    const uint32_t depth = --stream.depth;
    if (depth > stream.maxDepth) return;
    qualified(stream.name, prefix, local);
    const char* text = depth == stream.maxDepth ? stream.text.c_str() : "";
    const XpdStreamedElement element{depth, 1, stream.name.c_str(), textOf(uri), nullptr, 0, text};
    stream.onElement(stream.context, &element);
  });
}

// Text and CDATA below an element at maxDepth make its text, as an element's text is read.
void onText(void* ctx, const xmlChar* text, int length) {
  fenced(ctx, [&](Stream& stream) {
    if (stream.depth > stream.maxDepth && length > 0)
      stream.text.append(textOf(text), static_cast<size_t>(length));
  });
}

// One push parse with the stream's callbacks, fed chunk by chunk.
class PushParse {
 public:
  PushParse(uint32_t maxDepth, XpdStreamElementFn* onElement, void* context) {
    stream_.maxDepth = maxDepth;
    stream_.onElement = onElement;
    stream_.context = context;
  }
  // A declaration in a document type makes the parser start a document of its own for it, even
  // with no tree asked for; the parser's context does not free it.
  ~PushParse() {
    if (!stream_.ctxt) return;
    if (stream_.ctxt->myDoc) xmlFreeDoc(stream_.ctxt->myDoc);
    xmlFreeParserCtxt(stream_.ctxt);
  }
  PushParse(const PushParse&) = delete;
  PushParse& operator=(const PushParse&) = delete;

  // The next bytes of the document (the first call makes the parser over them); last ends it.
  void feed(const char* bytes, size_t length, bool last) {
    if (!stream_.ctxt) {
      start(bytes, length);
      if (!stream_.ctxt) return;
      bytes = nullptr;
      length = 0;
    }
    if (length > 0 || last) xmlParseChunk(stream_.ctxt, bytes, static_cast<int>(length), last ? 1 : 0);
  }
  // Whether the parse has stopped on a fault before its end.
  bool stopped() const { return stream_.ctxt && (stream_.ctxt->disableSAX || stream_.failed); }
  // After the last chunk: the error code of the whole read.
  unsigned result() {
    const bool refused = entityDeclarationRefused();
    if (!stream_.ctxt) return XPD_E_NO_MEMORY;
    if (refused) return XPD_E_REFUSED;
    if (stream_.failed || stream_.ctxt->errNo == XML_ERR_NO_MEMORY) return XPD_E_NO_MEMORY;
    return stream_.ctxt->wellFormed ? XPD_OK : XPD_E_PARSE;
  }

 private:
  void start(const char* bytes, size_t length) {
    // Only these callbacks: every other event (comments, instructions, the DTD) builds nothing.
    xmlSAXHandler handler{};
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = onStart;
    handler.endElementNs = onEnd;
    handler.characters = onText;
    handler.ignorableWhitespace = onText;
    handler.cdataBlock = onText;
    refuseEntityDeclarations(handler);
    // The first bytes go with the making, so that the encoding is found from them.
    stream_.ctxt = xmlCreatePushParserCtxt(&handler, nullptr, bytes, static_cast<int>(length), nullptr);
    if (!stream_.ctxt) return;
    xmlCtxtUseOptions(stream_.ctxt, kParseOptions);
    stream_.ctxt->_private = &stream_;
  }

  Stream stream_;
  QuietErrors quiet_;
};

// Read at a time from a file: the parser holds only what it has not yet passed on.
constexpr size_t kChunkBytes = 64 * 1024;

}  // namespace

unsigned streamBytes(const void* data, uint64_t length, uint32_t maxDepth, XpdStreamElementFn* onElement,
                     void* context) {
  ensureLibxml();
  if (!data || !onElement) return XPD_E_INVALID_ARG;
  if (length > XPD_MAX_DOCUMENT_BYTES) return XPD_E_REFUSED;
  if (length == 0) return XPD_E_PARSE;
  PushParse parse(maxDepth, onElement, context);
  parse.feed(static_cast<const char*>(data), static_cast<size_t>(length), true);
  return parse.result();
}

unsigned streamFile(const char* path, uint32_t maxDepth, XpdStreamElementFn* onElement, void* context) {
  ensureLibxml();
  if (!onElement) return XPD_E_INVALID_ARG;
  int fd = -1;
  const unsigned opened = openDocumentFile(path, fd);
  if (opened != XPD_OK) return opened;
  PushParse parse(maxDepth, onElement, context);
  std::vector<char> chunk(kChunkBytes);
  uint64_t total = 0;
  unsigned err = XPD_OK;
  while (err == XPD_OK && !parse.stopped()) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = XPD_E_IO;
    } else if (n == 0) {
      if (total == 0) err = XPD_E_PARSE;
      break;
    } else if ((total += static_cast<uint64_t>(n)) > XPD_MAX_DOCUMENT_BYTES) {
      err = XPD_E_REFUSED;  // the file grew past the bound while it was read
    } else {
      parse.feed(chunk.data(), static_cast<size_t>(n), false);
    }
  }
  ::close(fd);
  if (err != XPD_OK) return err;
  parse.feed(nullptr, 0, true);
  return parse.result();
}

}  // namespace velmora::xmlpxd

using namespace velmora::xmlpxd;

extern "C" {

XPD_API unsigned StreamDocumentFile(const char* path, uint32_t maxDepth, XpdStreamElementFn* onElement,
                                    void* context) {
  return guardedCode([&]() -> unsigned { return streamFile(path, maxDepth, onElement, context); });
}

}  // extern "C"
