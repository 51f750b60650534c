/*
 * Works out where the running program and its resources lie, and loads libraries at run time. The
 * folders follow from the executable's path alone; Info.plist is read only for the .app layout and
 * supplies names and versions. mainBundle() does this once and keeps the result for the life of
 * the process. A Bundle owns one dlopen handle and keeps the text of its last failure, while
 * imagePathContaining goes the other way, from an address to the file it was loaded from.
 */
#include "platform/bundle.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/paths.h"
#include "platform/property_list.h"

namespace velmora::platform {
namespace {

std::string readSelfExecutable() {
  std::vector<char> buffer(PATH_MAX);
  for (int attempt = 0; attempt < 4; ++attempt) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    // readlink cuts a long path without saying so, so a result that fills the buffer counts as cut
    // and is read again into one twice the size. After four tries, or on an error, the path is
    // empty.
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
  return {};
}

// A missing file or one whose root is no dictionary changes nothing. Otherwise an absent key
// leaves its field empty, except that executableName keeps the value taken from the path.
void readInfoPlist(MainBundle& bundle, const std::string& infoPlistPath) {
  PlistPtr info = readPropertyList(infoPlistPath);
  if (!info || plist_get_node_type(info.get()) != PLIST_DICT) return;
  auto text = [&](const char* key) { return plistString(info.get(), key).value_or(std::string()); };
  bundle.identifier = text("CFBundleIdentifier");
  bundle.version = text("CFBundleVersion");
  bundle.shortVersion = text("CFBundleShortVersionString");
  std::string executable = text("CFBundleExecutable");
  if (!executable.empty()) bundle.executableName = executable;
  bundle.name = text("CFBundleName");
}

}  // namespace

// With /opt/Foo.app/Contents/Linux/foo the bundle is /opt/Foo.app and its resources are in
// /opt/Foo.app/Contents/Resources. With /usr/bin/foo all four folders are /usr/bin and the name is
// foo. Only the text of the path is examined, not whether the folders exist.
MainBundle describeBundleOfExecutable(const std::string& executablePath) {
  MainBundle bundle;
  bundle.executablePath = executablePath;
  bundle.executableName = lastPathComponent(executablePath);
  const std::string linuxFolder = deletingLastPathComponent(executablePath);
  const std::string contents = deletingLastPathComponent(linuxFolder);
  const std::string appFolder = deletingLastPathComponent(contents);
  const std::string appName = lastPathComponent(appFolder);
  // The size test asks for a name before ".app" and keeps the subtraction below from wrapping
  // around.
  const bool inBundle = lastPathComponent(linuxFolder) == "Linux" &&
                        lastPathComponent(contents) == "Contents" && appName.size() > 4 &&
                        appName.compare(appName.size() - 4, 4, ".app") == 0;
  if (!inBundle) {
    bundle.bundlePath = linuxFolder;
    bundle.resourcesPath = linuxFolder;
    bundle.builtInPlugInsPath = linuxFolder;
    bundle.frameworksPath = linuxFolder;
    bundle.name = bundle.executableName;
    return bundle;
  }
  bundle.isBundle = true;
  bundle.bundlePath = appFolder;
  bundle.resourcesPath = contents + "/Resources";
  bundle.builtInPlugInsPath = contents + "/PlugIns";
  bundle.frameworksPath = contents + "/Frameworks";
  readInfoPlist(bundle, contents + "/Info.plist");
  // Comes after readInfoPlist, which may have emptied the name or replaced executableName.
  if (bundle.name.empty()) bundle.name = bundle.executableName;
  return bundle;
}

const MainBundle& mainBundle() {
  // Never destroyed: code that runs while the process exits (a log line from an exit handler)
  // still asks for it.
  static const MainBundle* const bundle = new MainBundle(describeBundleOfExecutable(readSelfExecutable()));
  return *bundle;
}

std::string mainBundleIdentifierOrExecutableName() {
  const MainBundle& bundle = mainBundle();
  // Takes the file's real name from the path, since Info.plist may have replaced executableName.
  return bundle.identifier.empty() ? lastPathComponent(bundle.executablePath) : bundle.identifier;
}

// The source is left with a null handle, so the library is closed by one owner only.
Bundle::Bundle(Bundle&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      path_(std::move(other.path_)),
      error_(std::move(other.error_)) {}

Bundle& Bundle::operator=(Bundle&& other) noexcept {
  // Without this test a self-assignment would close the library it is meant to keep.
  if (this != &other) {
    release();
    handle_ = std::exchange(other.handle_, nullptr);
    path_ = std::move(other.path_);
    error_ = std::move(other.error_);
  }
  return *this;
}

// Lets go of an earlier library first, so after a failed load there is no handle and symbol()
// returns null. The reason is then in error_.
bool Bundle::load(const std::string& absolutePath) {
  release();
  path_ = absolutePath;
  error_.clear();
  if (absolutePath.empty() || absolutePath[0] != '/') {
    error_ = "refusing to load a bundle by relative path: " + absolutePath;
    return false;
  }
  struct stat st {};
  if (stat(absolutePath.c_str(), &st) != 0) {
    error_ = "bundle " + absolutePath + " not found: " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error_ = "bundle " + absolutePath + " is not a file";
    return false;
  }
  // RTLD_NOW makes an unresolved function fail here and not at its first call. RTLD_LOCAL keeps
  // the library's symbols from resolving those of libraries loaded later. RTLD_NODELETE leaves the
  // code mapped after dlclose, so addresses from symbol() outlive release().
  handle_ = dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle_) {
    // dlerror clears the message as it returns it, so it is called once and the result kept.
    const char* reason = dlerror();
    error_ = "cannot load bundle " + absolutePath + ": " + (reason ? reason : "unknown error");
  }
  return handle_ != nullptr;
}

void Bundle::release() {
  if (handle_) dlclose(handle_);
  handle_ = nullptr;
}

// Without a handle or a name the result is null and error_ stays as it was; only a failed lookup
// writes a new message.
void* Bundle::symbol(const char* name) const {
  if (!handle_ || !name) return nullptr;
  void* address = dlsym(handle_, name);
  if (!address) error_ = "missing export " + std::string(name) + " in " + path_;
  return address;
}

std::string imagePathContaining(const void* address) {
  Dl_info info{};
  link_map* map = nullptr;
  if (!address || dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) return {};
  // The main program's link map has an empty name; dladdr then reports argv[0], which may be relative.
  if (!map || !map->l_name || map->l_name[0] == '\0') return mainBundle().executablePath;
  std::string name = map->l_name;
  if (name[0] == '/') return name;
  // A relative name is resolved against the current folder at the time of this call, and returned
  // unchanged if that fails. realpath allocates the result, which has to be freed here.
  char* resolved = realpath(name.c_str(), nullptr);
  if (!resolved) return name;
  std::string out(resolved);
  std::free(resolved);
  return out;
}

}  // namespace velmora::platform
