// Exports of the mini-POP archives and the POP header file: one-line forwarders that keep every
// exception inside the plug-in.
#include "export_guard.h"
#include "minipop.h"
#include "pop_header.h"
#include "velmora/pips_config.h"

#define MEDIA_EXPORT extern "C" MEDIA_API

namespace {

// Memory shortage gives 7, any other failure 1.
template <class Body>
int guarded(const char* name, Body body) {
  return velmora::pipsmedia::guardedExport(name, int{PIPS_ERR_NO_MEMORY}, int{PIPS_ERR_GENERAL}, body);
}

}  // namespace

MEDIA_EXPORT int ReadMiniPOPInfo(const char* tarFilePath, miniPOPInfo** info) {
  return guarded(__func__, [&] { return localReadMiniPOPInfo(tarFilePath, info); });
}

MEDIA_EXPORT int ReleaseMiniPopInfo(miniPOPInfo* info) {
  return guarded(__func__, [&] { return localReleaseMiniPopInfo(info); });
}

MEDIA_EXPORT int SpreadMiniPOP(const char* tarFilePath, const char* directoryPath) {
  return guarded(__func__, [&] { return localSpreadMiniPOP(tarFilePath, directoryPath); });
}

MEDIA_EXPORT int ArchiveMiniPOP(const char* sourceDirectory, const char* tarFilePath, const char* paperType) {
  return guarded(__func__, [&] { return localArchiveMiniPOP(sourceDirectory, tarFilePath, paperType); });
}

MEDIA_EXPORT int SortFileOrderOnMiniPOP(const char* sourcePath, char* destPath, int tarVersion) {
  return guarded(__func__, [&] { return localSortFileOrderOnMiniPOP(sourcePath, destPath, tarVersion); });
}

MEDIA_EXPORT int ReadArchivedPaths(const char* tarFilePath, archivedPathInfo** paths, unsigned int* count) {
  return guarded(__func__, [&] { return localReadArchivedPaths(tarFilePath, paths, count); });
}

MEDIA_EXPORT void ReleaseArchivedPaths(archivedPathInfo* paths, unsigned int count) {
  velmora::pipsmedia::guardedExport(__func__, [&] { localReleaseArchivedPaths(paths, count); });
}

MEDIA_EXPORT void ReleaseMiniPopInfoEx(MINIPOP_INFO_EX* list, unsigned int count) {
  velmora::pipsmedia::guardedExport(__func__, [&] { localReleaseMiniPopInfoEx(list, count); });
}

MEDIA_EXPORT int ReadPopHeaderFile(const char* path, popHeader** header) {
  return guarded(__func__, [&] { return localReadPopHeaderFile(path, header); });
}

MEDIA_EXPORT int ReleasePopHeaderData(popHeader* header) {
  return guarded(__func__, [&] { return localReleasePopHeaderData(header); });
}

MEDIA_EXPORT int WritePopHeaderFile(const char* path, const popHeader* header) {
  return guarded(__func__, [&] { return localWritePopHeaderFile(path, header); });
}
