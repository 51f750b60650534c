#pragma once
// Application and plug-in bundles on Linux.
//
// An application bundle is NAME.app/Contents/ with Info.plist, Linux/NAME (the executable),
// Resources/, PlugIns/ and Frameworks/. Any other executable (a test binary) is a bare executable:
// its folder serves as resources and plug-ins folder and its file name as bundle identifier.
// A plug-in bundle is one ELF shared object whose file name is the bundle name.

#include <string>

namespace platform {

struct MainBundle {
  bool isBundle = false;           // true when the executable sits in X.app/Contents/Linux/
  std::string bundlePath;          // X.app, or the executable's folder for a bare executable
  std::string executablePath;      // resolved /proc/self/exe
  std::string identifier;          // CFBundleIdentifier; empty when none
  std::string version;             // CFBundleVersion
  std::string shortVersion;        // CFBundleShortVersionString
  std::string executableName;      // CFBundleExecutable, else the executable's file name
  std::string resourcesPath;       // X.app/Contents/Resources, or the executable's folder
  std::string builtInPlugInsPath;  // X.app/Contents/PlugIns, or the executable's folder
  std::string frameworksPath;      // X.app/Contents/Frameworks, or the executable's folder
};

// The running program's bundle, read once (thread-safe).
const MainBundle& mainBundle();

// The bundle identifier, or the executable's file name when the bundle has none.
std::string mainBundleIdentifierOrExecutableName();

// Reads a bundle description for an executable path (used by mainBundle(); exposed for tests).
MainBundle describeBundleOfExecutable(const std::string& executablePath);

// Loads a bundle by absolute path: dlopen(RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE). A relative
// path is refused. Returns null on failure and, when error is given, the reason.
void* loadBundle(const std::string& absolutePath, std::string* error = nullptr);

// Looks up an exported name; null when missing or when handle is null.
void* bundleSymbol(void* handle, const char* name);

// Releases a handle from loadBundle (the code stays mapped: RTLD_NODELETE). Null is ignored.
void releaseBundle(void* handle);

// The file of the loaded image (executable or shared object) that contains address, found with
// dladdr; empty when unknown. A plug-in passes the address of one of its own functions.
std::string imagePathContaining(const void* address);

}  // namespace platform
