#pragma once
// The files the simulated "media" service hands out as application data, found in the profile's
// media folder:
//
//   <files>/mit_map.xml                the printer's MIT map           ("mit_map")
//   <files>/<folder>/HMN.xml           a medium's HMN file             ("media_name")
//   <files>/<folder>/HMI<n>.xml        a medium's HMI file n           ("hmi<n>")
//   <files>/<folder>/MIT.bin           a medium's MIT file             ("mit")
//   <files>/<folder>.tar               a medium's mini-POP, ordered and stamped, with its two end
//                                      blocks                          ("media_unique_block")
//   every medium's mini-POP in list order without its end blocks      ("media_block_header_all")
//
// <folder> is the medium's "folder", else its custom paper type with "custom-media-type-velmora-"
// replaced by "miniPOP_". The mini-POPs are built from the folders with the system's own tar code
// when the tree is built (tools/minipop_pack).

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "simulator/profile.h"

namespace velmora::simulator::media {

// The media folder of a profile's "media" state ("files"; relative to the fleet file's folder).
std::string filesFolder(const PrinterProfile& profile, const nlohmann::json& state);

// The medium whose "custom_papertype" is paperType, or null.
const nlohmann::json* findMedium(const nlohmann::json& state, const std::string& paperType);
std::string mediumFolder(const nlohmann::json& medium);

// The data of a format for the medium (null for a printer-level format); nullopt when the printer
// has no such file.
std::optional<std::string> fileData(const std::string& folder, const nlohmann::json& state,
                                    const nlohmann::json* medium, const std::string& format);

}  // namespace velmora::simulator::media
