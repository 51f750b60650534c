#pragma once
// Keyed archives: the platform's archiver format, a binary property list whose "$objects" table
// holds every value once and whose containers refer to their members by UID. Only what our
// files need is supported: dictionaries with text keys, arrays, texts, integers, reals and
// booleans. Archives are outside input: reading bounds depth and size, checks every reference
// and refuses reference cycles.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::platform {

class ArchiveValue {
 public:
  enum class Kind { Null, String, Integer, Real, Boolean, Array, Dictionary };

  ArchiveValue() = default;
  static ArchiveValue string(std::string text);
  static ArchiveValue integer(int64_t value);
  static ArchiveValue real(double value);
  static ArchiveValue boolean(bool value);
  static ArchiveValue array(std::vector<ArchiveValue> items = {});
  static ArchiveValue dictionary(std::vector<std::pair<std::string, ArchiveValue>> entries = {});

  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }
  int64_t integerValue() const { return integer_; }
  double realValue() const { return real_; }
  bool booleanValue() const { return boolean_; }
  const std::vector<ArchiveValue>& items() const { return items_; }
  const std::vector<std::pair<std::string, ArchiveValue>>& entries() const { return entries_; }

  // Dictionary member by key; null when absent or when this is no dictionary.
  const ArchiveValue* find(const std::string& key) const;
  // The text of a dictionary member that is a text; nullopt otherwise.
  std::optional<std::string> stringAt(const std::string& key) const;

  void append(ArchiveValue item) { items_.push_back(std::move(item)); }
  void set(const std::string& key, ArchiveValue value);

 private:
  Kind kind_ = Kind::Null;
  std::string text_;
  int64_t integer_ = 0;
  double real_ = 0;
  bool boolean_ = false;
  std::vector<ArchiveValue> items_;
  std::vector<std::pair<std::string, ArchiveValue>> entries_;
};

// The bytes of a keyed archive whose root object is value; empty on failure (a tree deeper than
// the reading bound, or a text that is not UTF-8).
std::string encodeKeyedArchive(const ArchiveValue& root);

// Decodes a keyed archive; nullopt with error set when the bytes are no archive of the supported
// classes, nest deeper than 64 levels, expand to more than 100000 values or refer in a circle.
std::optional<ArchiveValue> decodeKeyedArchive(const std::string& bytes, std::string* error = nullptr);

// Writes an archive to path through a temporary file and a rename.
bool writeKeyedArchive(const std::string& path, const ArchiveValue& root, unsigned mode = 0600);

// Reads an archive file (at most 16 MiB, as any property list).
std::optional<ArchiveValue> readKeyedArchive(const std::string& path, std::string* error = nullptr);

}  // namespace velmora::platform
