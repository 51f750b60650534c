/*
 * Checks the form of a web address and hands it to an opener program, waiting no longer than the
 * given limit.
 */
#include "platform/url_launcher.h"

#include "platform/program.h"

namespace velmora::platform {

bool isWebUrl(const std::string& url) {
  std::string rest;
  if (url.rfind("http://", 0) == 0)
    rest = url.substr(7);
  else if (url.rfind("https://", 0) == 0)
    rest = url.substr(8);
  else
    return false;
  if (rest.empty() || rest[0] == '/' || rest[0] == '?' || rest[0] == '#') return false;
  // Spaces and control bytes are refused; bytes from 0x80 up pass.
  for (const unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;
  return true;
}

XdgOpenLauncher::XdgOpenLauncher(std::string program, std::chrono::milliseconds limit)
    : program_(std::move(program)), limit_(limit) {}

bool XdgOpenLauncher::openUrl(const std::string& url) {
  if (!isWebUrl(url)) return false;
  // An opener still running at the limit has started the browser's hand-off.
  const ProgramOutcome outcome = runProgram(program_, {url}, limit_, true);
  return outcome == ProgramOutcome::Succeeded || outcome == ProgramOutcome::StillRunning;
}

}  // namespace velmora::platform
