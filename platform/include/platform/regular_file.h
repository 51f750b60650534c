#pragma once
// Opening the files this system reads and writes: never blocking on a FIFO or a device, never
// following a final symbolic link at a path that is ours, and only ever handing back a
// descriptor of a regular file.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

namespace velmora::platform {

// Whether a symbolic link at the last component of the path is followed. Files of our own
// (lists, logs, archives we write) refuse one; a path the user picked may be a link.
enum class FinalLink { follow, refuse };

enum class FileOpenResult {
  ok,
  missing,     // nothing at the path (or a folder on the way is missing)
  denied,      // permissions
  link,        // a symbolic link where none is followed
  notRegular,  // a FIFO, device, socket or folder
  tooLarge,    // larger than the caller accepts
  failed,      // any other failure
};

// A short English description of a result, for log lines.
const char* describe(FileOpenResult result);

// Opens path with flags (O_RDONLY, O_WRONLY | O_APPEND | O_CREAT, ...) plus O_CLOEXEC and
// O_NOCTTY; opening does not block, and the descriptor is back in blocking mode when handed
// out. Returns the descriptor, or -1 with *result telling why (errno kept). st receives the
// descriptor's attributes when not null.
int openRegularFile(const std::string& path, int flags, FinalLink links, FileOpenResult* result,
                    struct stat* st = nullptr, mode_t mode = 0666);

// Reads a whole regular file of at most maxBytes bytes.
FileOpenResult readRegularFile(const std::string& path, FinalLink links, size_t maxBytes,
                               std::string* content);

// What stands at a path that should be a regular file and is not: "a FIFO", "a folder", "a
// device", "a socket" or, with FinalLink::refuse, "a symbolic link"; empty when nothing or a
// regular file is there. For saying once which file is unusable and why.
std::string unusableFileKind(const std::string& path, FinalLink links);

}  // namespace velmora::platform
