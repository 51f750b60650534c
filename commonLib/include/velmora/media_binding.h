#pragma once
// Binding table of the media plug-in "qelbclMedia.plugin" (see binding_table.h): the exports of
// its media-information files. The printer exchanges (velmora/media_exchange.h) join it when the
// plug-in exports them.

#include "velmora/binding_table.h"
#include "velmora/media_hmi.h"
#include "velmora/media_hmn.h"
#include "velmora/media_mit.h"

#define VELMORA_MEDIA_EXPORTS(X)                                                                            \
  X(ReadMitFile)                                                                                            \
  X(WriteMitFile)                                                                                           \
  X(ReleaseMitData)                                                                                         \
  X(ReleaseMediaNames)                                                                                      \
  X(ReadHmnFile)                                                                                            \
  X(ReleaseHmnData)                                                                                         \
  X(WriteHmnFile)                                                                                           \
  X(ReadHmnFile2) X(ReleaseHmnData2) X(pmdReadMediaNames) X(pmdReleaseMediaNames) X(pmdModifyMediaNames)    \
      X(GetLanguageID) X(GetMediaName) X(hmnLanguageTable) X(ReadHmiFile) X(ReleaseHmiData) X(WriteHmiFile) \
          X(ConvertHmiMediumCategory) X(ReadHmiFileEx) X(ReleaseHmiDataEx) X(ReadDefaultPrintQuality)

namespace velmora {
VELMORA_BINDING_TABLE(MediaBinding, VELMORA_MEDIA_EXPORTS);
}  // namespace velmora
