/*
 * Gives the tests one shared table of the plug-in's functions and wraps the raw calls that return
 * handles, texts and selections. The table is bound on first use, and the other helpers reach the
 * plug-in through it. Selections and the root element go into a Handles the caller supplies, which
 * deletes them at the end of its scope, while a document from parseText belongs to the caller, who
 * can put it in a Doc.
 */
#pragma once
// Small helpers over the bound plug-in: parsing, two-call texts, selections, handle clean-up.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/bundle.h"
#include "test_env.h"
#include "velmora/xmlpxd_binding.h"

namespace velmora::xmlpxd::test {

namespace fs = std::filesystem;
using velmora::test::readFile;
using velmora::test::writeFile;

inline std::string pluginPath() { return std::string(VELMORA_TEST_PLUGINS_DIR) + "/" XMLPXD_BUNDLE_NAME; }

// Bound once, when first called; later calls return the same table.
inline velmora::XmlpxdBinding& api() {
  static velmora::XmlpxdBinding bound = [] {
    velmora::XmlpxdBinding binding;
    // This Bundle ends with the lambda, yet the pointers stay valid because Bundle loads with
    // RTLD_NODELETE.
    velmora::platform::Bundle bundle(pluginPath());
    // ADD_FAILURE records the failure and goes on; bindAll has then left every pointer null.
    if (!bundle.bindAll(binding)) ADD_FAILURE() << "cannot bind plug-in: " << bundle.error();
    return binding;
  }();
  return bound;
}

// Frees the node handles it collects when it goes out of scope.
class Handles {
 public:
  ~Handles() {
    for (void* h : handles_) api().DeleteNode(h);
  }
  // Null is not stored but is returned, so a call can be wrapped and its result still tested.
  // Duplicates are not filtered: keep each handle once, or it is deleted twice.
  void* keep(void* h) {
    if (h) handles_.push_back(h);
    return h;
  }
  void keepAll(const std::vector<void*>& hs) {
    for (void* h : hs) keep(h);
  }

 private:
  std::vector<void*> handles_;
};

// Sole owner of a document handle; copying is deleted so that DeleteDoc runs once.
class Doc {
 public:
  explicit Doc(void* doc = nullptr) : doc_(doc) {}
  ~Doc() {
    if (doc_) api().DeleteDoc(doc_);
  }
  Doc(const Doc&) = delete;
  Doc& operator=(const Doc&) = delete;
  void* get() const { return doc_; }
  // Hands ownership to the caller: the destructor then finds null and deletes nothing.
  void* release() {
    void* d = doc_;
    doc_ = nullptr;
    return d;
  }
  explicit operator bool() const { return doc_ != nullptr; }

 private:
  void* doc_;
};

inline void* parseText(const std::string& xml, unsigned* err = nullptr) {
  // A fixed start value, so the caller gets a defined number even if the call leaves it alone.
  unsigned e = 99;
  void* doc = api().CreateDocByBin(xml.data(), xml.size(), 0, &e);
  if (err) *err = e;
  return doc;
}

// Two-call read through one of the text fetchers.
template <class Fn>
std::string twoCall(Fn* fn, const void* node, unsigned* errOut = nullptr) {
  unsigned err = 99;
  // The first call passes no buffer and gets the length without the terminator.
  uint64_t n = fn(node, nullptr, 0, &err);
  if (err != XPD_OK) {
    if (errOut) *errOut = err;
    return "<error>";
  }
  // For "ink", n is 3 and the buffer has 4 bytes. Filling it with 0x7f means a zero at text[3] can
  // only come from the fetcher; the final resize drops it.
  std::string text(n + 1, '\x7f');
  uint64_t m = fn(node, text.data(), text.size(), &err);
  if (errOut) *errOut = err;
  EXPECT_EQ(n, m);
  EXPECT_EQ(text[n], '\0');
  text.resize(n);
  return text;
}

inline std::string valueOf(const void* node) { return twoCall(api().GetElementValue, node); }
inline std::string textOf(const void* node) { return twoCall(api().GetElementText, node); }
inline std::string nameOf(const void* node) { return twoCall(api().GetElementName, node); }
inline std::string attrValueOf(const void* attr) { return twoCall(api().GetAttributeValue, attr); }

// Two-pass selection (count, then fill); the handles go to `owner`.
inline std::vector<void*> selectAll(Handles& owner, const void* context, const char* xpath,
                                    bool relative = false, unsigned* errOut = nullptr) {
  auto* fn = relative ? api().SelectNodesInElement : api().SelectNodes;
  // Not 0, so a count the call never wrote is not taken for an empty selection.
  uint64_t count = 77;
  unsigned err = fn(context, xpath, nullptr, 0, &count);
  if (errOut) *errOut = err;
  if (err != XPD_OK || count == 0) return {};
  std::vector<void*> nodes(count, nullptr);
  uint64_t written = 0;
  err = fn(context, xpath, nodes.data(), nodes.size(), &written);
  if (errOut) *errOut = err;
  EXPECT_EQ(written, count);
  nodes.resize(written);
  owner.keepAll(nodes);
  return nodes;
}

// Value of the first node an expression selects from the document; "<none>" when nothing.
inline std::string firstValue(const void* context, const char* xpath) {
  // h outlives the textOf call below, so the node is deleted only after its text has been copied.
  Handles h;
  auto nodes = selectAll(h, context, xpath);
  if (nodes.empty()) return "<none>";
  return textOf(nodes[0]);
}

inline void* rootOf(Handles& owner, const void* doc) {
  unsigned err = 99;
  void* root = api().GetDocumentElement(doc, &err);
  EXPECT_EQ(err, XPD_OK);
  return owner.keep(root);
}

// A fresh folder of this test for files it writes.
inline std::filesystem::path workDir() {
  auto dir = velmora::test::currentTestRoot() / "work";
  std::filesystem::create_directories(dir);
  return dir;
}
inline std::filesystem::path tmpPath(const std::string& name) { return workDir() / name; }

}  // namespace velmora::xmlpxd::test
