// Document entry points: creating, freeing, saving, application data.

#include <libxml/encoding.h>
#include <libxml/parser.h>

#include <cctype>
#include <cstring>

#include "exports.h"

using namespace velmora::xmlpxd;

namespace {

// Takes ownership of doc, also on failure. Until a core exists the document is freed directly;
// afterwards it belongs to the core, whose destructor frees it, so the second failure path must go
// through release() and not free doc again.
void* wrapDocument(xmlDocPtr doc, unsigned* err) {
  auto* core = new (std::nothrow) DocCore(doc);
  if (!core) {
    xmlFreeDoc(doc);
    setErr(err, XPD_E_NO_MEMORY);
    return nullptr;
  }
  auto* handle = new (std::nothrow) DocHandle;
  if (!handle) {
    release(core);
    setErr(err, XPD_E_NO_MEMORY);
    return nullptr;
  }
  handle->core = core;
  setErr(err, XPD_OK);
  return handle;
}

// Digits separated by single dots ("1.0").
bool isVersionText(const char* s) {
  // Refuses "" and ".1" at once. In the loop a dot needs a digit right after it, so "1." and
  // "1..0" fail, while "1.0" and a plain "10" pass.
  if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
  for (; *s; ++s) {
    if (*s == '.') {
      if (!std::isdigit(static_cast<unsigned char>(s[1]))) return false;
    } else if (!std::isdigit(static_cast<unsigned char>(*s))) {
      return false;
    }
  }
  return true;
}

// An encoding name as XML allows it, and one libxml2 can write and read back.
bool isKnownEncoding(const char* s) {
  // The first character must be a letter: "UTF-8" passes, "" and "8859-1" do not. The spelling is
  // checked before libxml2 is asked about the name.
  if (!std::isalpha(static_cast<unsigned char>(*s))) return false;
  for (const char* p = s; *p; ++p) {
    if (!std::isalnum(static_cast<unsigned char>(*p)) && *p != '.' && *p != '_' && *p != '-') return false;
  }
  return isReadableEncoding(s);
}

// The serialised document followed by its application data.
bool documentBytes(DocCore& core, std::string& out, unsigned& err) {
  if (!serialize(core.doc, out, err)) return false;
  // Appended with its explicit size, since application data may hold zero bytes. No separator or
  // length is written between the two parts.
  out.append(reinterpret_cast<const char*>(core.appData.data()), core.appData.size());
  return true;
}

}  // namespace

extern "C" {

XPD_API void* CreateDocByBin(const void* bytes, uint64_t length, int /*flags*/, unsigned* err) {
  return guarded(err, static_cast<void*>(nullptr), [&]() -> void* {
    unsigned e = XPD_OK;
    xmlDocPtr doc = parseBytes(bytes, length, e);
    if (!doc) {
      setErr(err, e);
      return nullptr;
    }
    return wrapDocument(doc, err);
  });
}

XPD_API void* CreateDocByFile(const char* path, unsigned* err) {
  return guarded(err, static_cast<void*>(nullptr), [&]() -> void* {
    unsigned e = XPD_OK;
    xmlDocPtr doc = parseFile(path, e);
    if (!doc) {
      setErr(err, e);
      return nullptr;
    }
    return wrapDocument(doc, err);
  });
}

XPD_API void* CreateNewDoc(const char* rootName, const char* version, const char* encoding, unsigned* err) {
  return guarded(err, static_cast<void*>(nullptr), [&]() -> void* {
    ensureLibxml();
    // Only null selects a default. An empty version or encoding is kept and then refused by the
    // checks below, as is a root name with a colon, because an NCName has none.
    if (!version) version = "1.0";
    if (!encoding) encoding = "UTF-8";
    if (!rootName || xmlValidateNCName(BAD_CAST rootName, 0) != 0 || !isVersionText(version) ||
        !isKnownEncoding(encoding)) {
      setErr(err, XPD_E_INVALID_ARG);
      return nullptr;
    }
    xmlDocPtr doc = xmlNewDoc(BAD_CAST version);
    if (!doc) {
      setErr(err, XPD_E_NO_MEMORY);
      return nullptr;
    }
    // A copy made by libxml2's allocator, because xmlFreeDoc frees this field.
    doc->encoding = xmlStrdup(BAD_CAST encoding);
    xmlNodePtr root = xmlNewDocNode(doc, nullptr, BAD_CAST rootName, nullptr);
    // The root is not linked into the document yet, so xmlFreeDoc would not reach it. It is freed
    // first, while the document it refers to still exists.
    if (!doc->encoding || !root) {
      if (root) xmlFreeNode(root);
      xmlFreeDoc(doc);
      setErr(err, XPD_E_NO_MEMORY);
      return nullptr;
    }
    xmlDocSetRootElement(doc, root);
    return wrapDocument(doc, err);
  });
}

XPD_API int DeleteDoc(void* doc) {
  if (!doc || *static_cast<uint32_t*>(doc) != kDocMagic) return 0;
  auto* handle = static_cast<DocHandle*>(doc);
  handle->magic = kDeadMagic;
  // Gives up this handle's reference only. Node handles hold references of their own, so the
  // document and its tree live on until the last of them is deleted.
  release(handle->core);
  delete handle;
  return 1;
}

XPD_API uint64_t GetXMLandAppDataBin(const void* doc, void* buffer, uint64_t size, unsigned* err) {
  return guarded(err, uint64_t{0}, [&]() -> uint64_t {
    Target t;
    unsigned e = XPD_OK;
    std::string bytes;
    if (!documentOf(doc, t, e) || !documentBytes(*t.core, bytes, e)) {
      setErr(err, e);
      return 0;
    }
    // The text is built anew on each call, so a size obtained earlier no longer holds once the
    // document or its application data has changed.
    uint64_t n = deliverBytes(bytes.data(), bytes.size(), buffer, size, e);
    setErr(err, e);
    return n;
  });
}

XPD_API unsigned Save(const void* doc, const char* path) {
  return guardedCode([&]() -> unsigned {
    Target t;
    unsigned e = XPD_OK;
    if (!documentOf(doc, t, e)) return e;
    if (!path || !*path) return XPD_E_INVALID_ARG;
    std::string text;
    // Serialised completely before the file is written, so a document that cannot be serialised
    // leaves an existing file alone. Application data is not part of what is saved.
    if (!serialize(t.core->doc, text, e)) return e;
    return writeFileAtomically(path, text, true);
  });
}

XPD_API uint64_t GetAppData(const void* doc, void* buffer, uint64_t size, unsigned* err) {
  return guarded(err, uint64_t{0}, [&]() -> uint64_t {
    Target t;
    unsigned e = XPD_OK;
    if (!documentOf(doc, t, e)) {
      setErr(err, e);
      return 0;
    }
    const auto& data = t.core->appData;
    uint64_t n = deliverBytes(data.data(), data.size(), buffer, size, e);
    setErr(err, e);
    return n;
  });
}

XPD_API unsigned SetAppData(void* doc, const void* bytes, uint64_t length) {
  return guardedCode([&]() -> unsigned {
    Target t;
    unsigned e = XPD_OK;
    if (!documentOf(doc, t, e)) return e;
    // The length is tested first: an oversized length is refused even with null bytes. Null with
    // length 0 is allowed and clears the data.
    if (length > XPD_MAX_DOCUMENT_BYTES) return XPD_E_REFUSED;
    if (!bytes && length) return XPD_E_INVALID_ARG;
    const auto* p = static_cast<const unsigned char*>(bytes);
    // The copy is complete before the swap, so if its allocation throws, the old application data
    // is still in place.
    std::vector<unsigned char> copy(p, p + length);
    t.core->appData.swap(copy);
    return XPD_OK;
  });
}

}  // extern "C"
