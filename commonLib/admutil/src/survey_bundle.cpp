/*
 * Finds the survey bundle in the group container, checks who owns it and who can write to it,
 * loads it and binds its entry points; it also builds the one-line text the bundle receives.
 * loadSurveyBundle goes from cheap to costly: container, file lookup, folder and file checks, then
 * loading and binding. The caller learns through SurveyLookup whether the bundle is absent,
 * refused or ready, and refusals are logged.
 */
#include "survey_bundle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>

#include "count_file.h"
#include "export.h"
#include "logsink/logsink.h"
#include "platform/bundle.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "xmlSupport/escape.h"

#ifndef VELMORA_SURVEY_GROUP_ID
#error "VELMORA_SURVEY_GROUP_ID must be defined by the build"
#endif

extern "C" {
ADMUTIL_EXPORT void* libBundle = nullptr;
// Handed to the bundle's calls as an argument; the C linkage keeps the name plain, so it can be
// looked up by "OptionMask".
ADMUTIL_EXPORT uint32_t OptionMask = 0;
}

namespace velmora::admutil {
namespace {

constexpr const char* kBundleFolders[] = {"Library", "Application Support", "NWP", "Plugins"};
constexpr const char* kBundleName = "KQPLMLIB.bundle";

// Asks about the open descriptor, not the path, so the answer concerns the very file that was
// opened. Mode 0644 passes, 0664 does not.
bool isPrivateRegularFile(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

const char* surveyGroupId() { return VELMORA_SURVEY_GROUP_ID; }

std::string surveyBundlePath() {
  std::string path = velmora::platform::groupContainerDirectory(surveyGroupId());
  if (path.empty()) return {};
  for (const char* folder : kBundleFolders) path = velmora::platform::appendingPathComponent(path, folder);
  return velmora::platform::appendingPathComponent(path, kBundleName);
}

// Bundle and calls are replaced together, so no bound entry point stays behind without its
// library.
void SurveyBundle::release() { *this = SurveyBundle{}; }

SurveyLookup loadSurveyBundle(SurveyBundle& out) {
  // Clearing first means that an early return leaves nothing of a previous load in out.
  out = SurveyBundle{};
  std::string folder = velmora::platform::groupContainerDirectory(surveyGroupId());
  if (folder.empty()) return SurveyLookup::NoContainer;
  const std::string path = surveyBundlePath();
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    // Not being installed is an ordinary case and is not logged; another error, such as EACCES, is
    // logged and counts as a refusal.
    if (errno == ENOENT || errno == ENOTDIR) return SurveyLookup::Absent;
    COMLOG_E(static_cast<unsigned>(errno), "survey bundle cannot be examined: %s", path.c_str());
    return SurveyLookup::Refused;
  }
  bool folderSafe = velmora::platform::isPrivateUserDirectory(velmora::platform::standardizePath(folder));
  for (const char* sub : kBundleFolders) {
    folder = velmora::platform::appendingPathComponent(folder, sub);
    // Each level is checked on the way down, and one failure holds for the rest of the walk.
    folderSafe = folderSafe && velmora::platform::isPrivateUserDirectory(folder);
  }
  // O_NOFOLLOW makes open fail when the bundle itself is a symbolic link; fd is then -1 and the
  // bundle is refused.
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  const bool fileSafe = fd >= 0 && isPrivateRegularFile(fd);
  if (!folderSafe || !fileSafe) {
    if (fd >= 0) close(fd);
    COMLOG_E(0, "survey bundle refused: it or its folders are not the user's own: %s", path.c_str());
    return SurveyLookup::Refused;
  }
  const bool loaded = out.bundle.load(path);
  close(fd);
  if (!loaded) {
    COMLOG_E(0, "survey bundle cannot be loaded: %s", out.bundle.error().c_str());
    return SurveyLookup::Refused;
  }
  if (!out.bundle.bindAll(out.calls)) {
    COMLOG_E(0, "survey bundle lacks its entry points: %s", path.c_str());
    // Binding is all or nothing: after the release the bundle tests false, so no caller reaches a
    // missing entry point.
    out.release();
    return SurveyLookup::Refused;
  }
  return SurveyLookup::Loaded;
}

std::string buildSurveyText(const std::string& name, const std::string& firstTime,
                            const std::optional<std::string>& version, const std::vector<SurveyCount>& counts,
                            const std::vector<SurveyText>& texts) {
  // Writes tag and content as they come; the caller escapes the content, and hexadecimal digits
  // need no escaping.
  auto element = [](std::string& out, const std::string& tag, const std::string& content) {
    out += '<';
    out += tag;
    out += '>';
    out += content;
    out += "</";
    out += tag;
    out += '>';
  };
  // Every text is escaped as an attribute value is: the survey bundle gets one line whatever it holds.
  auto escapeXml = [](const std::string& text) {
    return velmora::xmlsupport::escaped(text, velmora::xmlsupport::XmlPlace::kAttribute);
  };
  std::string out = "<Application NAME=\"" + escapeXml(name) + "\">";
  element(out, "FirstTime", escapeXml(firstTime));
  if (version) element(out, "Version", escapeXml(*version));
  for (const auto& count : counts) {
    char hex[24];
    // Four is a minimum width: 10 gives 000A and 70000 gives 11170. The longest 64-bit value takes
    // 16 digits, which fits hex.
    std::snprintf(hex, sizeof hex, "%04" PRIX64, count.count);
    element(out, count.tag, hex);
  }
  for (const auto& text : texts) element(out, text.tag, escapeXml(text.text));
  out += "</Application>";
  return out;
}

}  // namespace velmora::admutil
