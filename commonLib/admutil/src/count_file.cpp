/*
 * Reads a count file into a flat list of element names and texts, and turns such a list back into
 * an XML file. Reading takes the file into memory under a size limit, parses it and keeps the
 * root's direct child elements; writing checks each pair, builds a libxml2 tree, dumps it to a
 * string and hands that to an atomic file write. Callers can tell an absent file from an unusable
 * one.
 */
#include "count_file.h"

#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <memory>

#include "admbase/admbase.h"
#include "logsink/logsink.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/property_list.h"
#include "platform/utf8.h"
#include "xmlSupport/libxml_setup.h"

namespace velmora::admutil {
namespace {

constexpr off_t kMaxCountFileSize = 16 * 1024 * 1024;
constexpr unsigned kCountFileMode = 0600;

void initLibxml() { velmora::xmlsupport::setUp(); }

struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

const xmlChar* X(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

// Joins the text of the node and its descendants. libxml2 allocates the result, so it is copied
// and then released with xmlFree.
std::string nodeText(xmlNode* node) {
  xmlChar* content = xmlNodeGetContent(node);
  if (!content) return {};
  std::string text(reinterpret_cast<const char*>(content));
  xmlFree(content);
  return text;
}

// The gaps exclude most control characters, the surrogates D800 to DFFF, and FFFE and FFFF.
bool isXmlChar(long cp) {
  return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
         (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

// Sets missing only for ENOENT. A symbolic link as the last path component fails the open with
// another error, so it counts as unreadable rather than absent.
bool readWhole(const std::string& path, std::string& data, bool& missing) {
  missing = false;
  // Non-blocking: a FIFO planted at the path would hold the open, and the count-file lock with it.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    missing = (errno == ENOENT);
    return false;
  }
  struct stat st {};
  // Checked on the open descriptor, not the path, so the file examined is the one read below.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    COMLOG_E(0, "count file is not a regular file: %s", path.c_str());
    close(fd);
    return false;
  }
  bool ok = st.st_size <= kMaxCountFileSize;
  if (ok) {
    data.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (ok && done < data.size()) {
      ssize_t n = read(fd, data.data() + done, data.size() - done);
      if (n < 0 && errno == EINTR) continue;
      // Zero means the file ended before the size fstat gave; a shortened file is a failure, not
      // partial data.
      if (n <= 0)
        ok = false;
      else
        done += static_cast<size_t>(n);
    }
  }
  close(fd);
  return ok;
}

}  // namespace

std::string countFolderPath() {
  std::string caches = velmora::platform::cachesDirectory();
  if (caches.empty()) return {};
  return velmora::platform::appendingPathComponent(
      velmora::platform::appendingPathComponent(velmora::platform::standardizePath(caches), "Velmora"),
      "PCINFO");
}

std::string ensureCountFolder() {
  std::string folder = countFolderPath();
  if (folder.empty() || !velmora::platform::createDirectories(folder, 0700)) return {};
  return folder;
}

bool isSafeCountFileName(const std::string& name) {
  return velmora::platform::isSafeFileName(name) && name.find("..") == std::string::npos;
}

// The NUL test matters because libxml2 sees the name as a C string and would check just the part
// before it. "a:b" is refused for its colon.
bool isValidXmlName(const std::string& name) {
  if (name.empty() || name.find('\0') != std::string::npos || !isValidXmlText(name)) return false;
  initLibxml();
  return xmlValidateNCName(X(name.c_str()), 0) == 0;
}

bool isCountFileElement(const std::string& name) { return name == "FirstTime" || name == "Version"; }

bool isValidXmlText(const std::string& text) {
  // Steps by whole sequences, so a three-byte character advances i by 3. Empty text is valid.
  for (size_t i = 0; i < text.size();) {
    const auto sequence = velmora::platform::decodeUtf8(text, i);
    if (!sequence || !isXmlChar(sequence->codePoint)) return false;
    i += sequence->length;
  }
  return true;
}

std::string currentDateString() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (now == static_cast<std::time_t>(-1) || !localtime_r(&now, &local)) return {};
  char buf[32];
  // tm_year counts from 1900 and tm_mon from 0: 124, 2, 5 gives "2024-03-05".
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return buf;
}

CountFileRead readCountDocument(const std::string& path, XmlElements& elements) {
  elements.clear();
  std::string data;
  bool missing = false;
  if (!readWhole(path, data, missing)) {
    if (missing) return CountFileRead::Missing;
    COMLOG_E(0, "count file cannot be read: %s", path.c_str());
    return CountFileRead::Bad;
  }
  initLibxml();
  // No network, no entity substitution, no DTD loading.
  DocPtr doc(xmlReadMemory(data.data(), static_cast<int>(data.size()), path.c_str(), nullptr,
                           XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (!doc) {
    COMLOG_E(0, "count file is not well-formed XML: %s", path.c_str());
    return CountFileRead::Bad;
  }
  // Tested before any content is taken, so nodeText does not run on a document that declares its
  // own entities.
  if (doc->intSubset || doc->extSubset) {
    COMLOG_E(0, "count file carries a DTD: %s", path.c_str());
    return CountFileRead::Bad;
  }
  xmlNode* root = xmlDocGetRootElement(doc.get());
  if (!root || !root->children) return CountFileRead::Bad;
  // Text and comments between elements are skipped. Repeated names stay in the list as separate
  // entries.
  for (xmlNode* child = root->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE || !child->name) continue;
    elements.emplace_back(reinterpret_cast<const char*>(child->name), nodeText(child));
  }
  return CountFileRead::Ok;
}

uint64_t readStoredCount(const std::string& text) {
  uint64_t value = 0;
  return admbase::string10_to_uint64(text.c_str(), &value) ? value : 0;
}

// The first match wins even if its text is empty; today's date stands in only when the element is
// absent.
std::string readFirstCountDate(const XmlElements& elements) {
  for (const auto& [name, text] : elements)
    if (name == "FirstTime") return text;
  return currentDateString();
}

std::optional<std::string> buildCountDocument(const XmlElements& elements) {
  initLibxml();
  DocPtr doc(xmlNewDoc(X("1.0")));
  if (!doc) return std::nullopt;
  xmlNode* root = xmlNewDocNode(doc.get(), nullptr, X("dict"), nullptr);
  if (!root) return std::nullopt;
  // From here the document owns the root and its children, so each later return frees them through
  // DocPtr.
  xmlDocSetRootElement(doc.get(), root);
  for (const auto& [name, text] : elements) {
    // A bad pair is dropped and the rest are still written; a failed libxml2 allocation instead
    // abandons the whole document.
    if (!isValidXmlName(name) || !isValidXmlText(text)) {
      COMLOG_E(0, "count file item left out: not valid XML [%s].", name.c_str());
      continue;
    }
    // xmlNewTextChild escapes the content.
    if (!xmlNewTextChild(root, nullptr, X(name.c_str()), X(text.c_str()))) return std::nullopt;
  }
  xmlChar* buffer = nullptr;
  int size = 0;
  xmlDocDumpFormatMemoryEnc(doc.get(), &buffer, &size, "UTF-8", 1);
  if (!buffer || size <= 0) {
    if (buffer) xmlFree(buffer);
    return std::nullopt;
  }
  std::string out(reinterpret_cast<const char*>(buffer), static_cast<size_t>(size));
  xmlFree(buffer);
  return out;
}

// The document is complete in memory before the path is touched, so a failed build leaves the
// existing file as it was.
bool writeCountDocument(const std::string& path, const XmlElements& elements) {
  std::optional<std::string> document = buildCountDocument(elements);
  if (!document) return false;
  return velmora::platform::writeFileAtomically(path, *document, kCountFileMode);
}

}  // namespace velmora::admutil
