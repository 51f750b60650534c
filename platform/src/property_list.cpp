#include "platform/property_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/temp_files.h"
#include "platform/utf8.h"
#include "plist_nesting.h"

namespace velmora::platform {
namespace {

constexpr size_t kMaxPropertyListBytes = 16u * 1024 * 1024;

void setError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Walks the dictionaries named by all but the last component of keyPath.
plist_t lookUp(plist_t dict, const std::string& keyPath) {
  if (!dict || keyPath.empty()) return nullptr;
  plist_t node = dict;
  size_t begin = 0;
  while (true) {
    if (plist_get_node_type(node) != PLIST_DICT) return nullptr;
    size_t dot = keyPath.find('.', begin);
    std::string key = keyPath.substr(begin, dot == std::string::npos ? std::string::npos : dot - begin);
    node = plist_dict_get_item(node, key.c_str());
    if (!node || dot == std::string::npos) return node;
    begin = dot + 1;
  }
}

// libplist's binary writer converts strings to UTF-16 and silently cuts or garbles one that is
// not UTF-8 (a damaged list can carry such strings), so those trees are refused. Depth is
// bounded as on reading.
bool textsAreUtf8(plist_t node, unsigned depth) {
  if (depth > detail::kMaxPlistNesting) return false;
  switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
      const std::optional<std::string> text = plistStringValue(node);
      return text && isUtf8(text->c_str());
    }
    case PLIST_ARRAY:
      for (uint32_t i = 0, n = plist_array_get_size(node); i < n; ++i)
        if (!textsAreUtf8(plist_array_get_item(node, i), depth + 1)) return false;
      return true;
    case PLIST_DICT: {
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(node, &it);
      if (!it) return false;
      bool ok = true;
      while (ok) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, it, &key, &value);
        if (!key) break;
        ok = isUtf8(key) && value && textsAreUtf8(value, depth + 1);
        std::free(key);
      }
      std::free(it);
      return ok;
    }
    default: return true;
  }
}

}  // namespace

// Not plist_get_string_val: a damaged list may carry a NUL inside a string, on which it stops the
// process with an assertion.
std::optional<std::string> plistStringValue(plist_t node) {
  if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
  uint64_t length = 0;
  const char* text = plist_get_string_ptr(node, &length);
  if (!text) return std::nullopt;
  return std::string(text, strnlen(text, static_cast<size_t>(length)));
}

PlistPtr parsePropertyList(const std::string& data) {
  if (data.empty() || data.size() > std::numeric_limits<uint32_t>::max()) return {};
  plist_t root = nullptr;
  const auto length = static_cast<uint32_t>(data.size());
  if (plist_is_binary(data.data(), length)) {
    if (!detail::binaryNestingWithin(data, detail::kMaxPlistNesting)) return {};
    plist_from_bin(data.data(), length, &root);
  } else {
    if (!detail::xmlNestingWithin(data, detail::kMaxPlistNesting)) return {};
    plist_from_xml(data.data(), length, &root);
  }
  return PlistPtr(root);
}

PlistPtr readPropertyList(const std::string& path, std::string* error) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    setError(error, "cannot open " + path + ": " + std::strerror(errno));
    return {};
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    setError(error, path + " is not a regular file");
    return {};
  }
  if (static_cast<unsigned long long>(st.st_size) > kMaxPropertyListBytes) {
    close(fd);
    setError(error, path + " is larger than 16 MiB");
    return {};
  }
  std::string data;
  char chunk[65536];
  while (true) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      setError(error, "cannot read " + path + ": " + std::strerror(errno));
      return {};
    }
    if (n == 0) break;
    // The file may grow after fstat; the bound holds for what is read.
    if (data.size() + static_cast<size_t>(n) > kMaxPropertyListBytes) {
      close(fd);
      setError(error, path + " is larger than 16 MiB");
      return {};
    }
    data.append(chunk, static_cast<size_t>(n));
  }
  close(fd);
  PlistPtr root = parsePropertyList(data);
  if (!root) setError(error, path + " is not a valid property list");
  return root;
}

std::string serializePropertyList(plist_t root, PlistFormat format) {
  if (!root) return {};
  if (format == PlistFormat::Binary && !textsAreUtf8(root, 0)) return {};
  char* bytes = nullptr;
  uint32_t length = 0;
  if (format == PlistFormat::Xml) {
    plist_to_xml(root, &bytes, &length);
  } else {
    plist_to_bin(root, &bytes, &length);
  }
  if (!bytes) return {};
  std::string out(bytes, length);
  if (format == PlistFormat::Xml)
    plist_to_xml_free(bytes);
  else
    plist_to_bin_free(bytes);
  // libplist writes some trees it cannot read back (nesting past the bound): such bytes must
  // never replace a readable file.
  if (!parsePropertyList(out)) return {};
  return out;
}

bool writePropertyList(const std::string& path, plist_t root, PlistFormat format, unsigned mode) {
  std::string data = serializePropertyList(root, format);
  return !data.empty() && writeFileAtomically(path, data, mode);
}

plist_t plistNode(plist_t dict, const std::string& keyPath) { return lookUp(dict, keyPath); }

std::optional<std::string> plistString(plist_t dict, const std::string& keyPath) {
  plist_t node = lookUp(dict, keyPath);
  return plistStringValue(node);
}

namespace {

struct IntegerValue {
  uint64_t bits = 0;
  bool negative = false;
};

// libplist keeps signed and unsigned integers in the same 64 bits (a negative one in two's
// complement) and offers no call that tells them apart; only its writer knows, so a value with the
// top bit set is told apart by how libplist writes it.
std::optional<IntegerValue> integerValue(plist_t node) {
  if (!node || plist_get_node_type(node) != PLIST_UINT) return std::nullopt;
  IntegerValue value;
  plist_get_uint_val(node, &value.bits);
  if (value.bits <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return value;
  char* xml = nullptr;
  uint32_t length = 0;
  plist_to_xml(node, &xml, &length);
  if (!xml) return std::nullopt;
  const std::string_view text(xml, length);
  const size_t at = text.find("<integer>");
  value.negative = at != std::string_view::npos && text.substr(at + 9, 1) == "-";
  plist_to_xml_free(xml);
  return value;
}

}  // namespace

std::optional<int64_t> plistSignedValue(plist_t node) {
  const std::optional<IntegerValue> value = integerValue(node);
  if (!value || (value->bits >> 63 != 0 && !value->negative)) return std::nullopt;
  return static_cast<int64_t>(value->bits);
}

std::optional<uint64_t> plistUnsignedValue(plist_t node) {
  const std::optional<IntegerValue> value = integerValue(node);
  if (!value || value->negative) return std::nullopt;
  return value->bits;
}

std::optional<int64_t> plistInteger(plist_t dict, const std::string& keyPath) {
  return plistSignedValue(lookUp(dict, keyPath));
}

std::optional<uint64_t> plistUnsigned(plist_t dict, const std::string& keyPath) {
  return plistUnsignedValue(lookUp(dict, keyPath));
}

std::optional<bool> plistBool(plist_t dict, const std::string& keyPath) {
  plist_t node = lookUp(dict, keyPath);
  if (!node || plist_get_node_type(node) != PLIST_BOOLEAN) return std::nullopt;
  uint8_t value = 0;
  plist_get_bool_val(node, &value);
  return value != 0;
}

bool writeFileAtomically(const std::string& path, std::string_view content, unsigned mode) {
  return writeFileAtomically(path, {content}, mode);
}

bool writeFileAtomically(const std::string& path, std::initializer_list<std::string_view> pieces,
                         unsigned mode) {
  return writeFileAtomically(path, std::vector<std::string_view>(pieces), mode);
}

bool writeFileAtomically(const std::string& path, const std::vector<std::string_view>& pieces,
                         unsigned mode) {
  const std::string name = lastPathComponent(path);
  if (path.empty() || path.back() == '/' || !isSafeFileName(name)) return false;
  const std::string parent = deletingLastPathComponent(path);
  const std::string folder = parent.empty() ? std::string(".") : parent;
  removeStaleTempFilesBeside(path);
  std::string temp;
  int fd = createTempFileBeside(path, 0600, &temp);
  if (fd < 0) return false;
  // A file in the private temporary folder is scratch, read and removed by the pass that wrote it:
  // syncing it would only hold each of a thousand printers' passes on the disk.
  const bool durable = !isInTemporaryDirectory(path);
  bool ok = true;
  for (std::string_view piece : pieces) ok = ok && writeAll(fd, piece.data(), piece.size());
  ok = ok && fchmod(fd, static_cast<mode_t>(mode)) == 0 && (!durable || fsync(fd) == 0);
  ok = (close(fd) == 0) && ok;
  if (ok) ok = rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    unlink(temp.c_str());
    return false;
  }
  if (!durable) return true;
  // Make the rename itself durable.
  int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  return true;
}

}  // namespace velmora::platform
