#pragma once
// The command document of the QOLT wire protocol (see wire_protocol.h) as a plain tree: writing
// it, and reading it from hostile bytes with libxml2's safe options and bounds on size, depth and
// node count.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::qoltwire {

struct Node {
  std::string name;  // qualified, e.g. "qolt:jobID"
  std::string value;
  bool cdata = false;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<Node> children;

  Node() = default;
  Node(std::string n, std::string v, bool cd = false) : name(std::move(n)), value(std::move(v)), cdata(cd) {}

  // First direct child with this name, or null.
  const Node* child(std::string_view childName) const;
};

struct Document {
  std::string service;  // param_set servicetype
  std::string operation;
  std::vector<Node> params;

  // First parameter (depth first, this name exactly) or null.
  const Node* find(std::string_view name) const;
  // Value of find(name), empty when absent.
  std::string value(std::string_view name) const;
};

struct Namespace {
  std::string prefix;
  std::string uri;
};

// Writes the document with the common namespace and the given further namespaces declared on the
// root. Fails (false, with a reason) on a name that is not an XML name, or on text that is not
// UTF-8 or holds characters XML cannot carry.
bool writeDocument(const Document& document, const std::string& commonNamespaceUri,
                   const std::vector<Namespace>& namespaces, std::string& out, std::string* error = nullptr);

struct ParseLimits {
  size_t maxBytes = 64u << 20;
  unsigned maxDepth = 32;      // below param_set
  size_t maxNodes = 200000;    // elements and attributes
  size_t maxAttributes = 256;  // per element
};

// Reads a command or answer document. Elements and attributes are named with the prefix "qolt" for
// the common namespace, with the caller's prefix for a namespace it names (matched by URI), "vzq"
// for the vendor namespace (matched by path), else with the document's own prefix.
bool parseDocument(std::string_view text, const std::vector<Namespace>& namespaces, Document& out,
                   std::string* error = nullptr, const ParseLimits& limits = {});

// The parameters of a document as parseDocument reads them, in document order, for a reader that
// builds its own tree: each parameter is opened (with at most attributeCount attributes to come),
// given its attributes, then its children, and closed with its value (text that only lays out child
// elements already dropped). After a failed parse what was handed over is to be dropped; a
// parameter may then be left open. A sink may throw std::bad_alloc, which ends the parse and leaves
// parseParams by the same exception.
class ParamSink {
 public:
  virtual void openParam(std::string_view name, size_t attributeCount) = 0;
  virtual void addAttribute(std::string_view name, std::string_view value) = 0;
  virtual void closeParam(std::string_view value, bool cdata) = 0;
  // Drops everything handed over so far: the document is read again from its start.
  virtual void restart() = 0;

 protected:
  ~ParamSink() = default;
};

// parseDocument with the parameters handed to sink instead of a Document.
bool parseParams(std::string_view text, const std::vector<Namespace>& namespaces, std::string& service,
                 std::string& operation, ParamSink& sink, std::string* error = nullptr,
                 const ParseLimits& limits = {});

}  // namespace velmora::qoltwire
