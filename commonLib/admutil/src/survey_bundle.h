#pragma once
// The outside usage-survey bundle "KQPLMLIB.bundle" in the shared application-group container,
// and the survey text handed to it.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/bundle.h"
#include "velmora/admutil_binding.h"

namespace velmora::admutil {

// The application group whose container holds the survey bundle (a build setting).
const char* surveyGroupId();

// <group container>/Library/Application Support/NWP/Plugins/KQPLMLIB.bundle; empty when the
// container is not known.
std::string surveyBundlePath();

struct SurveyBundle {
  velmora::platform::Bundle bundle;
  velmora::SurveyBundleBinding calls;

  explicit operator bool() const { return bundle.loaded(); }
  void* handle() const { return bundle.nativeHandle(); }
  void release();
};

enum class SurveyLookup { NoContainer, Absent, Refused, Loaded };

// Loads the bundle by absolute path, only when every folder from the container down and the file
// itself belong to the user and no one else can write them.
SurveyLookup loadSurveyBundle(SurveyBundle& out);

struct SurveyCount {
  std::string tag;
  uint64_t count;
};
struct SurveyText {
  std::string tag;
  std::string text;
};

// One line: <Application NAME="..."><FirstTime>..</FirstTime><Version>..</Version>, the counts
// (upper-case hexadecimal, at least four digits), the texts, </Application>. Every value is
// escaped; the tags must be valid XML names (callers checked them).
std::string buildSurveyText(const std::string& name, const std::string& firstTime,
                            const std::optional<std::string>& version, const std::vector<SurveyCount>& counts,
                            const std::vector<SurveyText>& texts);

}  // namespace velmora::admutil
