// Safe parsing of hostile documents.

#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "internal.h"

namespace velmora::xmlpxd {

namespace {

// Set by the entity declaration hooks of the parse running on this thread.
thread_local bool tEntityDeclared = false;

void refuseEntity(xmlParserCtxtPtr ctxt) {
  tEntityDeclared = true;
  xmlStopParser(ctxt);
}

void onEntityDecl(void* ctx, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
  refuseEntity(static_cast<xmlParserCtxtPtr>(ctx));
}

void onUnparsedEntityDecl(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*, const xmlChar*) {
  refuseEntity(static_cast<xmlParserCtxtPtr>(ctx));
}

void silentError(void*, xmlErrorPtr) {}

}  // namespace

void refuseEntityDeclarations(xmlSAXHandler& sax) {
  // Any entity declaration stops the parse before a reference to it can be expanded.
  sax.entityDecl = onEntityDecl;
  sax.unparsedEntityDecl = onUnparsedEntityDecl;
  sax.serror = silentError;
  tEntityDeclared = false;
}

bool entityDeclarationRefused() {
  const bool refused = tEntityDeclared;
  tEntityDeclared = false;
  return refused;
}

xmlDocPtr parseBytes(const void* data, uint64_t length, unsigned& err) {
  ensureLibxml();
  if (!data) {
    err = XPD_E_INVALID_ARG;
    return nullptr;
  }
  if (length > XPD_MAX_DOCUMENT_BYTES) {
    err = XPD_E_REFUSED;
    return nullptr;
  }
  if (length == 0) {
    err = XPD_E_PARSE;
    return nullptr;
  }
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (!ctxt) {
    err = XPD_E_NO_MEMORY;
    return nullptr;
  }
  refuseEntityDeclarations(*ctxt->sax);
  QuietErrors quiet;
  xmlDocPtr doc = xmlCtxtReadMemory(ctxt, static_cast<const char*>(data), static_cast<int>(length), nullptr,
                                    nullptr, kParseOptions);
  const bool refused = entityDeclarationRefused();
  const int errNo = ctxt->errNo;
  const bool wellFormed = ctxt->wellFormed != 0;
  xmlFreeParserCtxt(ctxt);

  if (refused || (doc && (!wellFormed || !xmlDocGetRootElement(doc)))) {
    if (doc) xmlFreeDoc(doc);
    err = refused ? XPD_E_REFUSED : XPD_E_PARSE;
    return nullptr;
  }
  if (!doc) {
    err = errNo == XML_ERR_NO_MEMORY ? XPD_E_NO_MEMORY : XPD_E_PARSE;
    return nullptr;
  }
  err = XPD_OK;
  return doc;
}

unsigned openDocumentFile(const char* path, int& fd, uint64_t* size) {
  fd = -1;
  if (!path || !*path) return XPD_E_INVALID_ARG;
  // Non-blocking open so that a FIFO cannot stall us; only regular files are read.
  const int opened = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (opened < 0) return errno == ENOMEM ? XPD_E_NO_MEMORY : XPD_E_IO;
  struct stat st {};
  if (::fstat(opened, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(opened);
    return XPD_E_IO;
  }
  if (static_cast<uint64_t>(st.st_size) > XPD_MAX_DOCUMENT_BYTES) {
    ::close(opened);
    return XPD_E_REFUSED;
  }
  fd = opened;
  if (size) *size = static_cast<uint64_t>(st.st_size);
  return XPD_OK;
}

unsigned readDocumentFile(const char* path, std::string& data) {
  int fd = -1;
  uint64_t size = 0;
  const unsigned opened = openDocumentFile(path, fd, &size);
  if (opened != XPD_OK) return opened;
  data.resize(static_cast<size_t>(size) + 1);  // one more byte shows a file that grew
  size_t got = 0;
  while (got < data.size()) {
    ssize_t n = ::read(fd, data.data() + got, data.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return XPD_E_IO;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
    if (got == data.size() && data.size() <= XPD_MAX_DOCUMENT_BYTES) {
      data.resize(data.size() * 2 > XPD_MAX_DOCUMENT_BYTES + 1 ? XPD_MAX_DOCUMENT_BYTES + 1
                                                               : data.size() * 2);
    }
  }
  ::close(fd);
  if (got > XPD_MAX_DOCUMENT_BYTES) return XPD_E_REFUSED;
  data.resize(got);
  return XPD_OK;
}

xmlDocPtr parseFile(const char* path, unsigned& err) {
  std::string data;
  err = readDocumentFile(path, data);
  if (err != XPD_OK) return nullptr;
  return parseBytes(data.data(), data.size(), err);
}

}  // namespace velmora::xmlpxd
