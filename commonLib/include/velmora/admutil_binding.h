#pragma once
// Binding tables of the administration-utility plug-in "qelbcladmutil.plugin" and of the outside
// usage-survey bundle "KQPLMLIB.bundle" it loads (see binding_table.h).

#include "velmora/admutil_api.h"
#include "velmora/binding_table.h"

// The layout of an export table is not stable under the formatter.
// clang-format off
#define VELMORA_ADMUTIL_EXPORTS(X)                                                               \
  X(ALM_Initialize)                                                                              \
  X(ALM_CountUp)                                                                                 \
  X(ALM_SetString)                                                                               \
  X(ALM_SetCount)                                                                                \
  X(ALM_SetCountEx) X(ALM_Terminate) X(GetSupportedLanguages) X(auStringToInt) X(StartWebManual) \
      X(libBundle) X(OptionMask)
// clang-format on

#define VELMORA_SURVEY_BUNDLE_EXPORTS(X) X(KQPLM_isSupported) X(KQPLM_writeAppInfoWithContents)

namespace velmora {
VELMORA_BINDING_TABLE(AdmUtilBinding, VELMORA_ADMUTIL_EXPORTS);
VELMORA_BINDING_TABLE(SurveyBundleBinding, VELMORA_SURVEY_BUNDLE_EXPORTS);
}  // namespace velmora
