#pragma once
// Helpers shared by the media plug-in's test suites: fixture files copied into the test's own
// folder, small MIT maps and files built from an item list, and the plug-in beside the test
// executable with every export of its binding table bound.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bound_plugin.h"
#include "test_env.h"
#include "velmora/media_binding.h"

namespace velmora::pipsmedia::test {

namespace fs = std::filesystem;

// A copy of a field of a packed record: gtest's comparisons take references, which cannot bind
// to a field that lies unaligned.
template <class T>
T field(T value) {
  return value;
}

// A fixture of the media tests' data folder copied into the current test's folder (writers change their
// copy).
fs::path copyFixture(const std::string& name);
// A file with this content in the current test's folder.
fs::path writeTestFile(const std::string& name, const std::string& content);
std::string readBytes(const fs::path& path);

// One MIT item: the map's attributes and the item's bytes in the MIT file (padded with zeros to
// `size`). Integers are given as little-endian bytes.
struct MitItem {
  MitItem(std::string id_, std::string type_, std::string element_, uint32_t size_, std::string bytes_,
          std::string encoding_ = "")
      : id(std::move(id_)),
        type(std::move(type_)),
        element(std::move(element_)),
        size(size_),
        bytes(std::move(bytes_)),
        encoding(std::move(encoding_)) {}
  std::string id;
  std::string type;     // "integer" or "string"
  std::string element;  // "char", "short", "long", "long long"
  uint32_t size;
  std::string bytes;
  std::string encoding;  // written for "string" items ("UTF-8" when empty)
};

// Little-endian bytes of an integer of `width` bytes.
std::string le(uint64_t value, size_t width);

struct MitFiles {
  fs::path map;
  fs::path mit;
};
// Writes "<stem>.xml" (the map) and "<stem>.bin" (the items followed by `tail`).
MitFiles writeMit(const std::string& stem, const std::vector<MitItem>& items, const std::string& tail = "");

// The plug-in with every export bound; `complete` tells whether it loaded and bound, `missing`
// why not.
struct MediaPlugin : velmora::test::BoundPlugin<velmora::MediaBinding> {
  explicit MediaPlugin(const std::string& folder) {
    complete = load(folder + "/qelbclMedia.plugin");
    if (!complete) missing = bundle.error();
  }
  bool complete = false;
  std::string missing;
};

// One plug-in per test binary (the code stays mapped anyway), from the test executable's plug-ins
// folder (its own folder).
MediaPlugin& plugin();

// Runs `body` in a child process whose files may grow to `maxFileBytes` at most, as on a full disk;
// the child's exit status is body's result (0 to 255).
int runWithFileSizeLimit(uint64_t maxFileBytes, int (*body)(void*), void* context);

}  // namespace velmora::pipsmedia::test
