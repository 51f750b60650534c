#pragma once
// The media plug-in's tar library: ustar-shaped archives whose first header carries a mini-POP
// type string at offset 346. Writes an archive from files and folders, expands one into a folder
// (modification times and, on request, permissions restored), lists the stored names, reads the
// type string, and rewrites an archive in a given order with a size stamp.
//
// Every operation returns an int result (TarResult) and throws nothing; failures are logged.
// Expansion treats the archive as hostile: only regular files and folders with clean relative
// names are written, always below the destination, never through a symbolic link.

#include <string>
#include <utility>
#include <vector>

namespace velmora::tarlib {

enum TarResult : int {
  kTarSuccess = 0,
  kTarEmptyArgument = 1,      // empty or missing argument
  kTarBadNameCharacter = 2,   // stored name with a character outside the permitted set
  kTarNameTooLong = 3,        // stored name over 99 characters
  kTarNotFound = 4,           // item, archive or destination missing (or path not normalisable)
  kTarUnreadable = 5,         // attributes unreadable, item not readable, or not a file or folder
  kTarEmptyFolder = 6,        // an empty folder among the items to archive
  kTarFileTooLarge = 7,       // a file over kTarMaxFileSize
  kTarBadTypeCharacter = 8,   // type string with a character outside the permitted set
  kTarTypeTooLong = 9,        // type string over 154 characters
  kTarChecksumMismatch = 10,  // a header checksum does not match
  kTarCannotCreate = 11,      // an expanded item cannot be created, or its folder is missing
  kTarNotFolder = 12,         // the destination is not a folder
  kTarBadTime = 13,           // a modification time cannot be turned into a date
  kTarBadMode = 14,           // a permission digit is not "0" to "7"
  kTarFailure = -1,           // I/O failure, unreadable field, damaged or refused archive
};

// expandTarFile option bit 0: restore the permissions stored in the mode field as well.
constexpr unsigned kTarRestorePermissions = 1u;

// Writes a new archive at tarFilePath holding every target (folders with all below them).
// minipopType goes into the first header; an empty one is left out. The archive is written to
// a temporary file beside tarFilePath and renamed over it, so a failure leaves any old file.
int archiveTarFile(const std::vector<std::string>& targetPaths, const std::string& tarFilePath,
                   const std::string& minipopType);

// Expands the archive into the existing folder directoryPath. When types is not null it
// receives, per entry in archive order, the stored name and the text at header offset 346.
int expandTarFile(const std::string& tarFilePath, const std::string& directoryPath, unsigned int option,
                  std::vector<std::pair<std::string, std::string>>* types);

// Replaces the list's content with the stored names in archive order.
int getArchivedPathList(const std::string& tarFilePath, std::vector<std::string>* pArchivedPathList);

// The type string of the archive's first header (at most 153 characters).
int getMinipopType(const std::string& tarFilePath, std::string* minipopType);

// Rewrites sourcePath into destPath with the entries ordered by the words of `order` and the
// size stamp (ordered part's length, format version) in the first header. destPath may be the
// same file as sourcePath; it is always replaced through a temporary file and a rename.
int remakeTarFile(const std::string& sourcePath, const std::string& destPath,
                  const std::vector<std::string>& order, unsigned int tarFormatVer);

}  // namespace velmora::tarlib
