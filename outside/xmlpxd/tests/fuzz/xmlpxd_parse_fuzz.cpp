// XML parser plug-in: a document from hostile bytes, read back through the document entry points
// (XPath selections, two-call fetchers, tree walks, serialisation) and the "xp" entry points.
// Input: document bytes, optionally followed by a NUL and one more XPath expression to evaluate.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "exports.h"
#include "internal.h"

namespace {

// Caps the handles fetched, not the matches counted. A selection of 500 nodes still reports 500 in
// the sizing call, but only 64 handles are created and released.
constexpr uint64_t kMaxNodesPerSelection = 64;
constexpr int kMaxWalk = 2000;

const char* const kXPaths[] = {
    "/*",
    "//*",
    "//@*",
    "/*/*",
    "//*[1]",
    "//*[local-name()='item']",
    "//*/@*[1]",
    "/cmd/qolt:contents/qolt:param_set/*",
    "//qolt:param_set/@servicetype",
    "//vzq:*",
    "count(//*)",
    "//text()",
    "//comment()",
    "/",
};

// Aborts instead of returning, so the fuzzer records a broken rule as a crash together with the
// input that caused it.
void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

// Both calls of a text fetcher, plus a cut one; the text must match the reported length.
template <class F>
void fetchText(F fetch, const void* h) {
  unsigned err = 0;
  uint64_t len = fetch(h, nullptr, 0, &err);
  if (err != XPD_OK) return;
  // One byte more than the reported length leaves room for the terminator. The 'x' fill makes a
  // missing terminator visible, since strlen would then run past len.
  std::vector<char> buf(len + 1, 'x');
  uint64_t again = fetch(h, buf.data(), buf.size(), &err);
  check(err == XPD_OK && again == len, "two-call length stable");
  check(std::strlen(buf.data()) == len, "text has no NUL inside and is terminated");
  if (len > 0) {
    // Always smaller than the len + 1 bytes needed: a length of 5 gives 3 bytes, so two characters
    // and the terminator, and a length of 1 gives room for the terminator alone. The cut is by
    // bytes, so the buffer must be full even if a multi-byte character is split.
    std::vector<char> small(len / 2 + 1, 'x');
    uint64_t cut = fetch(h, small.data(), small.size(), &err);
    check(cut == len && err == XPD_E_BUFFER_TOO_SMALL, "cut text reports full length");
    check(std::strlen(small.data()) == small.size() - 1, "cut text terminated");
  }
}

// Borrows the handle; the caller still has to delete it. Selections also pass attribute, text and
// document nodes here, so the element fetchers must cope with every node kind.
void readNode(const void* h) {
  fetchText(GetElementName, h);
  fetchText(GetElementValue, h);
  fetchText(GetElementText, h);
  (void)NodeHasCData(h);
  unsigned err = 0;
  uint64_t written = 0;
  uint64_t n = GetAttributes(h, nullptr, 0, &written, &err);
  if (err == XPD_OK && n > 0) {
    std::vector<void*> attrs(n < kMaxNodesPerSelection ? n : kMaxNodesPerSelection);
    GetAttributes(h, attrs.data(), attrs.size(), &written, &err);
    // Bounded by written and not by n, because n is the full total and may exceed the 64 slots.
    for (uint64_t i = 0; i < written; ++i) {
      fetchText(GetAttributeName, attrs[i]);
      fetchText(GetAttributeValue, attrs[i]);
      DeleteNode(attrs[i]);
    }
  }
  // The parent comes back as a handle of its own, which has to be released separately from h.
  if (void* p = GetParentNode(h, &err)) DeleteNode(p);
}

// The budget is passed by reference, so one allowance covers the whole tree and also bounds the
// recursion. The element handle stays with the caller, which deletes it after the call.
void walk(void* element, int& budget) {
  if (--budget < 0) return;
  readNode(element);
  unsigned err = 0;
  uint64_t written = 0;
  uint64_t n = GetAllChildElements(element, nullptr, 0, &written, &err);
  if (err != XPD_OK || n == 0) return;
  std::vector<void*> kids(n < kMaxNodesPerSelection ? n : kMaxNodesPerSelection);
  GetAllChildElements(element, kids.data(), kids.size(), &written, &err);
  for (uint64_t i = 0; i < written; ++i) {
    walk(kids[i], budget);
    DeleteNode(kids[i]);
  }
  // The sibling chain from the first child reaches the same elements.
  void* c = GetFirstChild(element, &err);
  for (int i = 0; c && i < 64; ++i) {
    // The next sibling is fetched while c is still a live handle; deleting c first would leave
    // nothing to step from.
    void* next = GetNextSibling(c, &err);
    DeleteNode(c);
    c = next;
  }
  // Reached with a handle only when the 64-step limit ended the loop, because that last one has
  // not been released yet.
  if (c) DeleteNode(c);
}

void select(const void* context, const char* xpath, bool inElement) {
  uint64_t count = 0;
  auto fn = inElement ? SelectNodesInElement : SelectNodes;
  // An expression that does not compile or matches nothing ends here, which is normal for fuzzed
  // XPath.
  if (fn(context, xpath, nullptr, 0, &count) != XPD_OK || count == 0) return;
  std::vector<void*> nodes(count < kMaxNodesPerSelection ? count : kMaxNodesPerSelection);
  uint64_t written = 0;
  unsigned e = fn(context, xpath, nodes.data(), nodes.size(), &written);
  // A short array is no error here, unlike a short text buffer: 100 matches with 64 slots must
  // give XPD_OK and written == 64.
  check(e == XPD_OK && written == nodes.size(), "filling mode writes min(total, capacity)");
  for (uint64_t i = 0; i < written; ++i) {
    readNode(nodes[i]);
    DeleteNode(nodes[i]);
  }
}

void documentApi(const uint8_t* data, size_t size, const char* extraXPath) {
  unsigned err = 0;
  void* doc = CreateDocByBin(data, size, 0, &err);
  if (!doc) return;
  for (const char* xp : kXPaths) select(doc, xp, false);
  if (extraXPath) select(doc, extraXPath, false);
  if (void* root = GetDocumentElement(doc, &err)) {
    if (extraXPath) select(root, extraXPath, true);
    // An absolute path starts at the document root even when the context is an element.
    select(root, "/*/@*", true);
    // The vector starts zeroed, so name.data() is a terminated string even if the second call
    // writes nothing.
    std::vector<char> name(GetElementName(root, nullptr, 0, &err) + 1);
    GetElementName(root, name.data(), name.size(), &err);
    uint64_t written = 0;
    // Only the counting call is made, so there are no handles to release.
    uint64_t n = GetElementsByElementName(doc, name.data(), nullptr, 0, &written, &err);
    (void)n;
    int budget = kMaxWalk;
    walk(root, budget);
    DeleteNode(root);
  }
  uint64_t len = GetXMLandAppDataBin(doc, nullptr, 0, &err);
  if (err == XPD_OK) {
    std::vector<char> out(len);
    GetXMLandAppDataBin(doc, out.data(), out.size(), &err);
    check(err == XPD_OK, "serialised document delivered");
    // What we write must parse again.
    unsigned err2 = 0;
    void* again = CreateDocByBin(out.data(), out.size(), 0, &err2);
    // A refusal is tolerated, but a parse error on our own output aborts.
    check(again != nullptr || err2 == XPD_E_REFUSED, "serialised document parses again");
    if (again) DeleteDoc(again);
  }
  DeleteDoc(doc);
}

void describe(const xpnodeinfo_t* info, int depth, size_t& total) {
  // The total is shared by reference across one node's tree and limits its size, while depth
  // limits the recursion.
  if (!info || depth > 300 || ++total > 100000) return;
  (void)std::strlen(info->name);
  (void)std::strlen(info->value);
  for (uint64_t i = 0; i < info->attrCount; ++i) {
    (void)std::strlen(info->attrs[i].name);
    (void)std::strlen(info->attrs[i].value);
  }
  for (uint64_t i = 0; i < info->childCount; ++i) describe(&info->children[i], depth + 1, total);
}

void xpApi(const uint8_t* data, size_t size, const char* extraXPath, bool viaFile) {
  void* doc = nullptr;
  void* context = nullptr;
  unsigned e;
  if (viaFile) {
    // Built once per process; the process id keeps parallel fuzzers from overwriting each other's
    // file.
    static std::string path = [] {
      const char* tmp = std::getenv("TMPDIR");
      return std::string(tmp && *tmp ? tmp : "/tmp") + "/xmlpxd_fuzz." + std::to_string(getpid());
    }();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    e = xpCreateDoc(&doc, &context, path.c_str(), nullptr, 0, nullptr);
    // Removed before the result is looked at, so a failed parse leaves no file behind either.
    std::remove(path.c_str());
  } else {
    e = xpCreateDoc(&doc, &context, nullptr, data, size, nullptr);
  }
  if (e != XPD_OK) return;
  const char* ns = "xmlns:qolt='urn:test:qolt' xmlns:vzq=\"urn:test:vzq\"";
  auto run = [&](const char* xp) {
    void* n = xpXPathSelectNodes(context, xp, ns);
    uint64_t count = xpListGetCount(n);
    for (int i = 0; n && i < 64; ++i) {
      const xpnodeinfo_t* info = nullptr;
      if (xpReadNode(n, &info) == XPD_OK) {
        size_t total = 0;
        describe(info, 0, total);
      }
      // Done for the first node only, which keeps the nested selections to one per expression.
      if (i == 0 && count > 1) {
        // A selected node is a context too.
        if (void* sub = xpXPathSelectNodes(n, "*", nullptr)) {
          const xpnodeinfo_t* info2 = nullptr;
          xpReadNode(sub, &info2);
        }
      }
      n = xpListGetNext(n);
    }
  };
  for (const char* xp : kXPaths) run(xp);
  if (extraXPath) run(extraXPath);
  (void)xpGetLastError(doc);
  const unsigned char* bytes = nullptr;
  unsigned long len = 0;
  if (xpSerializeDoc(doc, nullptr, &bytes, &len, XP_SERIALIZE_MEMORY) == XPD_OK)
    check(bytes != nullptr || len == 0, "serialised bytes");
  xpCloseDoc(doc);
}

}  // namespace

// The streaming read of the same bytes: every start is ended in order, one level at a time.
void onStreamed(void* context, const XpdStreamedElement* element) {
  auto& open = *static_cast<std::vector<std::string>*>(context);
  check(element->name != nullptr && element->text != nullptr, "streamed texts are set");
  if (!element->end) {
    // Depth counts from zero: the root starts at depth 0 with an empty stack, its child at depth 1
    // with one open name. When that child ends, the stack holds two names, so depth + 1 equals its
    // size.
    check(element->depth == open.size(), "a start one level below the open element");
    open.emplace_back(element->name);
    return;
  }
  check(!open.empty() && element->depth + 1 == open.size() && open.back() == element->name,
        "an end closes the last open element");
  open.pop_back();
}

void streamApi(const uint8_t* data, size_t size) {
  std::vector<std::string> open;
  // Only a successful read must leave the stack empty; one that fails midway may stop with
  // elements still open.
  if (velmora::xmlpxd::streamBytes(data, size, 4, &onStreamed, &open) == XPD_OK)
    check(open.empty(), "a whole read ends every element");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const void* nul = std::memchr(data, 0, size);
  // Splits at the first NUL: for the eight bytes "<r/>", NUL, "//a", docSize is 4 and extra gets 8
  // - 4 - 1 = 3 bytes.
  size_t docSize = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - data) : size;
  std::string extra;
  if (nul) extra.assign(reinterpret_cast<const char*>(data) + docSize + 1, size - docSize - 1);
  const char* extraXPath = nul ? extra.c_str() : nullptr;
  if (docSize == 0) return 0;
  documentApi(data, docSize, extraXPath);
  streamApi(data, docSize);
  // Lengths divisible by 8 take the file route. Choosing by length keeps the route the same
  // whenever an input is replayed.
  xpApi(data, docSize, extraXPath, docSize % 8 == 0);
  return 0;
}
