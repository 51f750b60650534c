#pragma once
// Property lists (XML and binary) through libplist, and atomic file replacement.

#include <plist/plist.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::platform {

// Owning holder of a libplist node.
class PlistPtr {
 public:
  PlistPtr() = default;
  explicit PlistPtr(plist_t node) : node_(node) {}
  ~PlistPtr() { reset(); }
  PlistPtr(PlistPtr&& other) noexcept : node_(other.release()) {}
  PlistPtr& operator=(PlistPtr&& other) noexcept {
    if (this != &other) {
      reset();
      node_ = other.release();
    }
    return *this;
  }
  PlistPtr(const PlistPtr&) = delete;
  PlistPtr& operator=(const PlistPtr&) = delete;

  plist_t get() const { return node_; }
  plist_t release() {
    plist_t n = node_;
    node_ = nullptr;
    return n;
  }
  void reset(plist_t node = nullptr) {
    if (node_) plist_free(node_);
    node_ = node;
  }
  explicit operator bool() const { return node_ != nullptr; }

 private:
  plist_t node_ = nullptr;
};

enum class PlistFormat { Xml, Binary };

// Reads an XML or binary property list (at most 16 MiB); empty on any failure.
// Lists nested deeper than 256 levels are refused (here and in parsePropertyList).
PlistPtr readPropertyList(const std::string& path, std::string* error = nullptr);

// Parses a property list held in memory (XML or binary); empty on failure.
PlistPtr parsePropertyList(const std::string& data);

// Serialises a property list; empty on failure.
std::string serializePropertyList(plist_t root, PlistFormat format);

// Writes a property list to a temporary file beside path and renames it over path.
bool writePropertyList(const std::string& path, plist_t root, PlistFormat format, unsigned mode = 0600);

// Typed look-ups in a dictionary; nullopt when the key is missing or of another type.
// A key path "a.b.c" walks nested dictionaries.
std::optional<std::string> plistString(plist_t dict, const std::string& keyPath);
std::optional<int64_t> plistInteger(plist_t dict, const std::string& keyPath);
std::optional<uint64_t> plistUnsigned(plist_t dict, const std::string& keyPath);
std::optional<bool> plistBool(plist_t dict, const std::string& keyPath);
plist_t plistNode(plist_t dict, const std::string& keyPath);

// The value of an integer node in the range asked for: nullopt for a node of another type and for
// a value outside the range (a negative one read unsigned, one above INT64_MAX read signed).
std::optional<int64_t> plistSignedValue(plist_t node);
std::optional<uint64_t> plistUnsignedValue(plist_t node);

// The text of a string node (up to a NUL a damaged list may carry inside it); nullopt for a node
// of another type.
std::optional<std::string> plistStringValue(plist_t node);

// Replaces path by content atomically: a temporary file in the same folder, fsync, rename, fsync of
// the folder. A file in the private temporary folder (temporaryDirectory) is scratch and not synced.
bool writeFileAtomically(const std::string& path, std::string_view content, unsigned mode = 0600);
// The same with content given as pieces written one after the other (no joined copy is made).
bool writeFileAtomically(const std::string& path, std::initializer_list<std::string_view> pieces,
                         unsigned mode = 0600);
bool writeFileAtomically(const std::string& path, const std::vector<std::string_view>& pieces,
                         unsigned mode = 0600);

}  // namespace velmora::platform
