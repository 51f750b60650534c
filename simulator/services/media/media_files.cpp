/*
 * Finds the bytes for a requested media format by turning the format name and the medium's JSON
 * entry into a path below the media folder. Callers get that folder from filesFolder and the entry
 * from findMedium, then pass both to fileData. A missing file, an unknown format or a missing
 * medium all end as nullopt.
 */
#include "media_files.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace velmora::simulator::media {
namespace {

namespace fs = std::filesystem;

constexpr size_t kEndBlocks = 1024;
constexpr size_t kLargestFile = 64u << 20;  // a profile's file, not a hostile one: a sanity bound

std::optional<std::string> readFile(const fs::path& path) {
  std::error_code error;
  // The error_code overloads do not throw. If the size cannot be read, file_size returns the
  // largest possible value, which fails the limit as well.
  if (!fs::is_regular_file(path, error) || fs::file_size(path, error) > kLargestFile) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string text(const nlohmann::json& object, const char* key) {
  if (!object.is_object() || !object.contains(key) || !object[key].is_string()) return {};
  return object[key].get<std::string>();
}

// The "hmi<n>" number, or 0.
unsigned hmiNumber(const std::string& format) {
  // Requires at least one digit and at most three, so stoul can neither fail nor overflow. "hmi12"
  // gives 12 and "hmi007" gives 7; "hmi0" reads as no HMI format.
  if (format.size() < 4 || format.compare(0, 3, "hmi") != 0) return 0;
  const std::string digits = format.substr(3);
  if (digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  return unsigned(std::stoul(digits));
}

// Every medium's ordered mini-POP without its two end blocks, in list order.
std::optional<std::string> joinedMiniPops(const fs::path& folder, const nlohmann::json& state) {
  if (!state.contains("media") || !state["media"].is_array()) return std::nullopt;
  std::string joined;
  for (const nlohmann::json& medium : state["media"]) {
    std::optional<std::string> archive = readFile(folder / (mediumFolder(medium) + ".tar"));
    // One unreadable archive fails the whole result. The size check also keeps the subtraction
    // below from wrapping around.
    if (!archive || archive->size() < kEndBlocks) return std::nullopt;
    // End blocks tell a tar reader to stop, so leaving them in would hide the media that follow.
    joined.append(*archive, 0, archive->size() - kEndBlocks);
  }
  return joined;
}

}  // namespace

std::string filesFolder(const PrinterProfile& profile, const nlohmann::json& state) {
  fs::path files = text(state, "files");
  if (files.empty()) return {};
  if (files.is_relative() && !profile.fleetFolder.empty()) files = fs::path(profile.fleetFolder) / files;
  // Normalizes the text of the path without touching the disk.
  return files.lexically_normal().string();
}

const nlohmann::json* findMedium(const nlohmann::json& state, const std::string& paperType) {
  if (!state.contains("media") || !state["media"].is_array()) return nullptr;
  for (const nlohmann::json& medium : state["media"])
    if (text(medium, "custom_papertype") == paperType) return &medium;
  return nullptr;
}

std::string mediumFolder(const nlohmann::json& medium) {
  std::string folder = text(medium, "folder");
  if (!folder.empty()) return folder;
  folder = text(medium, "custom_papertype");
  const std::string prefix = "custom-media-type-velmora-";
  if (folder.compare(0, prefix.size(), prefix) == 0) folder = "miniPOP_" + folder.substr(prefix.size());
  return folder;
}

std::optional<std::string> fileData(const std::string& folder, const nlohmann::json& state,
                                    const nlohmann::json* medium, const std::string& format) {
  if (folder.empty()) return std::nullopt;
  const fs::path files = folder;
  if (format == "mit_map") return readFile(files / "mit_map.xml");
  if (format == "media_block_header_all") return joinedMiniPops(files, state);
  // Formats above this line belong to the printer and work without a medium; those below need one.
  if (!medium) return std::nullopt;
  const fs::path own = files / mediumFolder(*medium);
  if (format == "media_name") return readFile(own / "HMN.xml");
  if (format == "mit") return readFile(own / "MIT.bin");
  if (format == "media_unique_block") return readFile(files / (mediumFolder(*medium) + ".tar"));
  if (unsigned n = hmiNumber(format); n != 0) return readFile(own / ("HMI" + std::to_string(n) + ".xml"));
  return std::nullopt;
}

}  // namespace velmora::simulator::media
