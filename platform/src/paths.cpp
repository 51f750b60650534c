/*
 * Path handling on strings: tilde expansion, folding of dots, splitting and joining. Apart from
 * looking up home folders it does not consult the file system, so symbolic links are not resolved
 * and ".." simply cancels the component before it. Trailing slashes are ignored when splitting and
 * joining, but a lone "/" stays the root.
 */
#include "platform/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/folders.h"

namespace velmora::platform {
namespace {

// Home folder of a named user from the password database; empty when unknown.
std::string homeOfUser(const std::string& user) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
    return {};
  // pw_dir points into buffer, so it is copied out before the buffer goes.
  return found->pw_dir;
}

// "~" and "~user" at the start; a path whose user is unknown is left as it is.
std::string expandTilde(const std::string& path) {
  if (path.empty() || path[0] != '~') return path;
  size_t slash = path.find('/');
  // For "~user/x" the slash is at 5, so the 4 characters after the tilde are taken; "~" and "~/x"
  // give an empty name, which selects homeDirectory().
  std::string user = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
  std::string home = user.empty() ? homeDirectory() : homeOfUser(user);
  if (home.empty()) return path;
  return home + (slash == std::string::npos ? std::string() : path.substr(slash));
}

// The views point into path, which must outlive them. Repeated slashes give no empty parts.
std::vector<std::string_view> splitComponents(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    if (j > i) parts.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  return parts;
}

size_t endWithoutTrailingSlashes(const std::string& path) {
  size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  return end;
}

}  // namespace

std::string standardizePath(const std::string& input) {
  std::string path = expandTilde(input);
  if (path.empty()) return path;
  const bool absolute = path[0] == '/';
  std::vector<std::string_view> kept;
  for (std::string_view part : splitComponents(path)) {
    if (part == ".") continue;
    if (part == "..") {
      // A relative path keeps a ".." that has nothing to cancel: "a/../../b" becomes "../b".
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
        continue;
      }
      if (absolute) continue;  // "/.." is "/"
    }
    kept.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i) out += '/';
    out += kept[i];
  }
  if (out.empty()) out = ".";
  return out;
}

// "a//b/" gives "a", "/a" gives "/", and a lone "a" gives an empty string.
std::string deletingLastPathComponent(const std::string& path) {
  size_t end = endWithoutTrailingSlashes(path);
  if (end == 0) return {};
  if (end == 1 && path[0] == '/') return "/";
  size_t slash = path.rfind('/', end - 1);
  if (slash == std::string::npos) return {};
  while (slash > 0 && path[slash - 1] == '/') --slash;
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string lastPathComponent(const std::string& path) {
  size_t end = endWithoutTrailingSlashes(path);
  if (end == 0) return {};
  if (end == 1 && path[0] == '/') return "/";
  size_t slash = path.rfind('/', end - 1);
  size_t begin = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(begin, end - begin);
}

// A component's leading slashes do not make it absolute: "/a/" and "/b" give "/a/b". Only an empty
// base returns the component unchanged.
std::string appendingPathComponent(const std::string& base, const std::string& component) {
  if (base.empty()) return component;
  size_t begin = component.find_first_not_of('/');
  std::string head = base.substr(0, endWithoutTrailingSlashes(base));
  if (begin == std::string::npos) return head;
  if (head == "/") return head + component.substr(begin);
  return head + "/" + component.substr(begin);
}

// Accepts a single component only, so a name joined to a folder stays directly inside it.
bool isSafeFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || c == '\0') return false;
  return true;
}

}  // namespace velmora::platform
