#pragma once
// Helpers shared by the media plug-in's test suites: fixture files copied into the test's own
// folder, small MIT maps and files built from an item list, and the staged plug-in with its
// exports bound by name.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "plugin_loader.h"
#include "test_env.h"
#include "velmora/media_hmi.h"
#include "velmora/media_hmn.h"
#include "velmora/media_mit.h"

namespace pipsmedia::test {

namespace fs = std::filesystem;

// A copy of a field of a packed record: gtest's comparisons take references, which cannot bind
// to a field that lies unaligned.
template <class T>
T field(T value) {
  return value;
}

// A fixture of tests/data copied into the current test's folder (writers change their copy).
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

// The staged plug-in, loaded by path beside its XML parser plug-in, with every export bound.
struct MediaPlugin {
  MediaPlugin();
  velmora::test::PluginHandle handle;

  decltype(&::ReadMitFile) ReadMitFile = nullptr;
  decltype(&::WriteMitFile) WriteMitFile = nullptr;
  decltype(&::ReleaseMitData) ReleaseMitData = nullptr;
  decltype(&::ReleaseMediaNames) ReleaseMediaNames = nullptr;
  decltype(&::ReadHmnFile) ReadHmnFile = nullptr;
  decltype(&::ReleaseHmnData) ReleaseHmnData = nullptr;
  decltype(&::WriteHmnFile) WriteHmnFile = nullptr;
  decltype(&::ReadHmnFile2) ReadHmnFile2 = nullptr;
  decltype(&::ReleaseHmnData2) ReleaseHmnData2 = nullptr;
  decltype(&::pmdReadMediaNames) pmdReadMediaNames = nullptr;
  decltype(&::pmdReleaseMediaNames) pmdReleaseMediaNames = nullptr;
  decltype(&::pmdModifyMediaNames) pmdModifyMediaNames = nullptr;
  decltype(&::GetLanguageID) GetLanguageID = nullptr;
  decltype(&::GetMediaName) GetMediaName = nullptr;
  const hmnLanguage* hmnLanguageTable = nullptr;
  decltype(&::ReadHmiFile) ReadHmiFile = nullptr;
  decltype(&::ReleaseHmiData) ReleaseHmiData = nullptr;
  decltype(&::WriteHmiFile) WriteHmiFile = nullptr;
  decltype(&::ConvertHmiMediumCategory) ConvertHmiMediumCategory = nullptr;
  decltype(&::ReadHmiFileEx) ReadHmiFileEx = nullptr;
  decltype(&::ReleaseHmiDataEx) ReleaseHmiDataEx = nullptr;
  decltype(&::ReadDefaultPrintQuality) ReadDefaultPrintQuality = nullptr;

  bool complete = false;  // every export bound
  std::string missing;    // the first export that was not
};

// One plug-in per test binary (the code stays mapped anyway).
MediaPlugin& plugin();

// Runs `body` in a child process whose files may grow to `maxFileBytes` at most, as on a full disk;
// the child's exit status is body's result (0 to 255).
int runWithFileSizeLimit(uint64_t maxFileBytes, int (*body)(void*), void* context);

}  // namespace pipsmedia::test
