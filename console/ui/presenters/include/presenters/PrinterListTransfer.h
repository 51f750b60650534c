#pragma once
// Shared by the printer-management presenter and its import and export: the localized text of a
// key (the key itself when the table has none) and the check of an imported file's version.
#include <string>

namespace velmora::presenters {

std::string Localized(const std::string& key);

// True when a printer list file of `fileVersion` may be imported by an application that writes
// `supportedVersion`: both versions readable, the file's not newer in its first three parts.
bool ImportableListVersion(const std::string& fileVersion, const std::string& supportedVersion);

}  // namespace velmora::presenters
