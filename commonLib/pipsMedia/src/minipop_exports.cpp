// Exports of the mini-POP archives and the POP header file: one-line forwarders that keep every
// exception inside the plug-in.
#include "export_guard.h"
#include "minipop.h"
#include "pop_header.h"
#include "qoltseq/export_guard.h"
#include "velmora/pips_config.h"

// Gives the archive and POP header functions their C names and passes the arguments on unchanged.
// Each export puts its local function into a lambda and hands it to a guard with __func__, which
// is taken outside the lambda so that it names the export. The lambdas capture by reference, so a
// guard has to run them before the export returns.
#define MEDIA_EXPORT extern "C" MEDIA_API

using velmora::pipsmedia::guardedVoidExport;
using velmora::qoltseq::guardedExport;

MEDIA_EXPORT int ReadMiniPOPInfo(const char* tarFilePath, miniPOPInfo** info) {
  return guardedExport(__func__, [&] { return localReadMiniPOPInfo(tarFilePath, info); });
}

// Accepts records from ReadMiniPOPInfo; the local function uses delete, so one allocated with
// malloc must not be passed.
MEDIA_EXPORT int ReleaseMiniPopInfo(miniPOPInfo* info) {
  return guardedExport(__func__, [&] { return localReleaseMiniPopInfo(info); });
}

MEDIA_EXPORT int SpreadMiniPOP(const char* tarFilePath, const char* directoryPath) {
  return guardedExport(__func__, [&] { return localSpreadMiniPOP(tarFilePath, directoryPath); });
}

MEDIA_EXPORT int ArchiveMiniPOP(const char* sourceDirectory, const char* tarFilePath, const char* paperType) {
  return guardedExport(__func__,
                       [&] { return localArchiveMiniPOP(sourceDirectory, tarFilePath, paperType); });
}

// destPath is not const in this signature, yet it is only read: it goes on as a const char* path.
MEDIA_EXPORT int SortFileOrderOnMiniPOP(const char* sourcePath, char* destPath, int tarVersion) {
  return guardedExport(__func__,
                       [&] { return localSortFileOrderOnMiniPOP(sourcePath, destPath, tarVersion); });
}

// The array and each path in it are separate allocations, so callers give them back through
// ReleaseArchivedPaths with the same count.
MEDIA_EXPORT int ReadArchivedPaths(const char* tarFilePath, archivedPathInfo** paths, unsigned int* count) {
  return guardedExport(__func__, [&] { return localReadArchivedPaths(tarFilePath, paths, count); });
}

// There is no result to return, so a null list shows only in the log.
MEDIA_EXPORT void ReleaseArchivedPaths(archivedPathInfo* paths, unsigned int count) {
  guardedVoidExport(__func__, [&] { localReleaseArchivedPaths(paths, count); });
}

MEDIA_EXPORT void ReleaseMiniPopInfoEx(MINIPOP_INFO_EX* list, unsigned int count) {
  guardedVoidExport(__func__, [&] { localReleaseMiniPopInfoEx(list, count); });
}

MEDIA_EXPORT int ReadPopHeaderFile(const char* path, popHeader** header) {
  return guardedExport(__func__, [&] { return localReadPopHeaderFile(path, header); });
}

MEDIA_EXPORT int ReleasePopHeaderData(popHeader* header) {
  return guardedExport(__func__, [&] { return localReleasePopHeaderData(header); });
}

MEDIA_EXPORT int WritePopHeaderFile(const char* path, const popHeader* header) {
  return guardedExport(__func__, [&] { return localWritePopHeaderFile(path, header); });
}
