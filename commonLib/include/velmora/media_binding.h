/*
 * Gathers the names of the media plug-in's exports in three list macros, one each for file,
 * archive and printer-exchange work, and joins them into one list that defines the type
 * MediaBinding. Each list takes a macro X and applies it to one name after another, so a name is
 * written once however often the list is expanded. An export missing from the lists is missing
 * from the binding too.
 */
#pragma once
// Binding table of the media plug-in "qelbclMedia.plugin" (see binding_table.h): every export but
// the command layer's data exports KNOWN_TAGS_ORDER and RESERVED_JOBIDS.

#include "velmora/binding_table.h"
#include "velmora/media_exchange.h"
#include "velmora/media_hmi.h"
#include "velmora/media_hmn.h"
#include "velmora/media_minipop.h"
#include "velmora/media_mit.h"
#include "velmora/media_pop_header.h"

// clang-format off
#define VELMORA_MEDIA_FILE_EXPORTS(X)                                                             \
  X(ReadMitFile) X(WriteMitFile) X(ReleaseMitData) X(ReleaseMediaNames)                           \
  X(ReadHmnFile) X(ReleaseHmnData) X(WriteHmnFile) X(ReadHmnFile2) X(ReleaseHmnData2)             \
  X(pmdReadMediaNames) X(pmdReleaseMediaNames) X(pmdModifyMediaNames) X(GetLanguageID)            \
  X(GetMediaName) X(hmnLanguageTable)                                                             \
  X(ReadHmiFile) X(ReleaseHmiData) X(WriteHmiFile) X(ConvertHmiMediumCategory)                    \
  X(ReadHmiFileEx) X(ReleaseHmiDataEx) X(ReadDefaultPrintQuality)

// Keep line comments out of these lists: the backslash joins lines before comments are removed, so
// one would swallow the entries after it.
#define VELMORA_MEDIA_ARCHIVE_EXPORTS(X)                                                          \
  X(ReadMiniPOPInfo) X(ReleaseMiniPopInfo) X(SpreadMiniPOP) X(ArchiveMiniPOP)                     \
  X(SortFileOrderOnMiniPOP) X(ReadArchivedPaths) X(ReleaseArchivedPaths) X(ReleaseMiniPopInfoEx)  \
  X(ReadPopHeaderFile) X(ReleasePopHeaderData) X(WritePopHeaderFile)

// Matches the exports declared in media_exchange.h one for one; a new declaration there needs its
// entry here.
#define VELMORA_MEDIA_EXCHANGE_EXPORTS(X)                                                         \
  X(ReceiveCalibrationInfo) X(ReleaseCalibrationInfo) X(ReceiveCalibrationLinkGroup)             \
  X(ReceiveConversionGroup) X(ReceiveMitFormatVersion) X(pmdQueryCapability)                      \
  X(ReceiveCapMediaInfo) X(ReleaseCapMediaInfo) X(GetAvailableOperationFormat)                    \
  X(ReleaseAvailableOperationFormat)                                                              \
  X(ReceivePopHeader) X(ReceiveHMNFile) X(ReceiveHMIFile) X(ReceiveMiniPOP) X(ReceiveMitFile)     \
  X(ReceiveMitMapFile) X(ReceiveLFAdjustResult) X(ReceiveBaseMediaDistinctionResult)              \
  X(ReceiveCreateCalibTargetResult) X(ReceiveIccProfile) X(pmdReceiveData)                        \
  X(SendMediaData) X(SendTempMediaData) X(SendPopHeader) X(DeleteMedia) X(SendMediaDataList)      \
  X(pmdSendData) X(ReceiveMediaQualityParamFiles) X(SearchFileInMediaQualityParamFiles)

// X is handed on by name: with X = F this yields F(ReadMitFile) F(WriteMitFile) and so on, without
// separators, so F must bring its own.
#define VELMORA_MEDIA_EXPORTS(X) \
  VELMORA_MEDIA_FILE_EXPORTS(X) VELMORA_MEDIA_ARCHIVE_EXPORTS(X) VELMORA_MEDIA_EXCHANGE_EXPORTS(X)
// clang-format on

namespace velmora {
// Without parentheses the list name stays unexpanded as an argument.
VELMORA_BINDING_TABLE(MediaBinding, VELMORA_MEDIA_EXPORTS);
}  // namespace velmora
