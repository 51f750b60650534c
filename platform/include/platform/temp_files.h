#pragma once
// Temporary files that replace a target by a rename. Each name carries its writer's process id,
// ".<leaf>.<pid>-<unique>", so that what a killed writer left behind can be told from what a
// running one is writing, and removed by the next writer of the same target.

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace velmora::platform {

// Creates a new temporary file for the target named leaf in the folder dirFd (AT_FDCWD for the
// working folder), O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, write only, with mode (less the
// umask). Returns the descriptor and sets *tempLeaf to its name in that folder; -1 on failure.
int createTempFileAt(int dirFd, const std::string& leaf, mode_t mode, std::string* tempLeaf);

// The same for a target path: *tempPath is the temporary file's path beside the target.
int createTempFileBeside(const std::string& targetPath, mode_t mode, std::string* tempPath);

// Removes the temporary files of leaf in the folder dirFd whose writer process is gone; returns
// how many were removed.
size_t removeStaleTempFilesAt(int dirFd, const std::string& leaf);
size_t removeStaleTempFilesBeside(const std::string& targetPath);

// True when name is a temporary file of leaf written by process pid (for tests and sweeps).
bool isTempFileOf(const std::string& name, const std::string& leaf, pid_t* pid);

}  // namespace velmora::platform
