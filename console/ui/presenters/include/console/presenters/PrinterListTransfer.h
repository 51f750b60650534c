#pragma once
// The check of an imported printer list file's version.
#include <string>

namespace velmora::console {

// True when a printer list file of `fileVersion` may be imported by an application that writes
// `supportedVersion`: both versions readable, the file's not newer in its first three parts.
bool ImportableListVersion(const std::string& fileVersion, const std::string& supportedVersion);

}  // namespace velmora::console
