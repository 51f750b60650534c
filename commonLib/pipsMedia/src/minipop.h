#pragma once
// mini-POP archives inside the media plug-in: the prefix decoder, the folder helper, and the
// internal entry points the exports forward to.

#include <string>
#include <vector>

#include "velmora/media_minipop.h"

// Decodes a type text's mini-POP prefix into info; 0, 1 (does not decode), 6, 7.
int ConvertPrefixToMiniPopInfo(const std::string& typeText, miniPOPInfo* info);

// Folder listing and path joining with the platform's rules; no state.
class CpipsMediaObjcUtil {
 public:
  // The entries of a folder as full normalised paths, in listing order. status (may be null):
  // 0, 6 for a null path, 3005 when path is not an existing folder.
  std::vector<std::string> contentsOfDirectory(const char* path, unsigned int* status);
  // Joins component to the path held in a buffer of size bytes; false when it does not fit.
  bool PathAppend(char* path, unsigned long size, const char* component);
};

namespace velmora::pipsmedia {

// The words that put a mini-POP in order (never destroyed: a worker may archive while the
// process's exit handlers run), and the format version it is stamped with.
extern const std::vector<std::string>& kMiniPopOrderWords;
constexpr unsigned kMiniPopFormatVersion = 1;

}  // namespace velmora::pipsmedia

int localReadMiniPOPInfo(const char* tarFilePath, miniPOPInfo** info);
int localReleaseMiniPopInfo(miniPOPInfo* info);
int localSpreadMiniPOP(const char* tarFilePath, const char* directoryPath);
int localArchiveMiniPOP(const char* sourceDirectory, const char* tarFilePath, const char* paperType);
int localSortFileOrderOnMiniPOP(const char* sourcePath, const char* destPath, int tarVersion);
int localReadArchivedPaths(const char* tarFilePath, archivedPathInfo** paths, unsigned int* count);
void localReleaseArchivedPaths(archivedPathInfo* paths, unsigned int count);
void localReleaseMiniPopInfoEx(MINIPOP_INFO_EX* list, unsigned int count);
