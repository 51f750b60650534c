// Property lists as read from files other programs wrote: parse, walk with the typed look-ups,
// write out again in both formats and read that back.
#include <plist/plist.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/property_list.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// Dictionary keys of node, bounded, as key paths below prefix.
void collectKeyPaths(plist_t node, const std::string& prefix, int depth, std::vector<std::string>* out) {
  if (depth > 4 || out->size() > 64 || plist_get_node_type(node) != PLIST_DICT) return;
  plist_dict_iter it = nullptr;
  plist_dict_new_iter(node, &it);
  if (!it) return;
  for (;;) {
    char* key = nullptr;
    plist_t value = nullptr;
    plist_dict_next_item(node, it, &key, &value);
    if (!key) break;
    std::string path = prefix.empty() ? std::string(key) : prefix + "." + key;
    free(key);
    out->push_back(path);
    collectKeyPaths(value, path, depth + 1, out);
    if (out->size() > 64) break;
  }
  free(it);
}

void lookUp(plist_t root, const std::string& keyPath) {
  const std::optional<std::string> text = velmora::platform::plistString(root, keyPath);
  const std::optional<int64_t> number = velmora::platform::plistInteger(root, keyPath);
  const std::optional<bool> flag = velmora::platform::plistBool(root, keyPath);
  plist_t node = velmora::platform::plistNode(root, keyPath);
  // At most one typed reading holds for one node, and each needs the node.
  check(int(text.has_value()) + int(number.has_value()) + int(flag.has_value()) <= 1);
  if (text || number || flag) check(node != nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  velmora::platform::PlistPtr root = velmora::platform::parsePropertyList(bytes);
  // Key paths straight from the input too: empty, dotted, unterminated pieces.
  const size_t cut = size < 32 ? size : 32;
  lookUp(root.get(), bytes.substr(0, cut));
  if (!root) return 0;

  std::vector<std::string> paths;
  collectKeyPaths(root.get(), "", 0, &paths);
  paths.push_back("");
  paths.push_back(".");
  paths.push_back("a..b");
  for (const std::string& path : paths) lookUp(root.get(), path);

  for (velmora::platform::PlistFormat format :
       {velmora::platform::PlistFormat::Binary, velmora::platform::PlistFormat::Xml}) {
    const std::string written = velmora::platform::serializePropertyList(root.get(), format);
    if (written.empty()) continue;
    velmora::platform::PlistPtr again = velmora::platform::parsePropertyList(written);
    if (format == velmora::platform::PlistFormat::Binary) check(static_cast<bool>(again));
    if (again) {
      for (const std::string& path : paths) {
        if (format == velmora::platform::PlistFormat::Binary) {
          check(velmora::platform::plistInteger(root.get(), path) ==
                velmora::platform::plistInteger(again.get(), path));
          check(velmora::platform::plistBool(root.get(), path) ==
                velmora::platform::plistBool(again.get(), path));
          check(velmora::platform::plistString(root.get(), path) ==
                velmora::platform::plistString(again.get(), path));
        }
      }
    }
  }
  return 0;
}
