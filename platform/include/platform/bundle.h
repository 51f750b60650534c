#pragma once
// Application and plug-in bundles on Linux.
//
// An application bundle is NAME.app/Contents/ with Info.plist, Linux/NAME (the executable),
// Resources/, PlugIns/ and Frameworks/. Any other executable (a test binary) is a bare executable:
// its folder serves as resources and plug-ins folder and its file name as bundle identifier.
// A plug-in bundle is one ELF shared object whose file name is the bundle name.

#include <string>

namespace velmora::platform {

struct MainBundle {
  bool isBundle = false;           // true when the executable sits in X.app/Contents/Linux/
  std::string bundlePath;          // X.app, or the executable's folder for a bare executable
  std::string executablePath;      // resolved /proc/self/exe
  std::string identifier;          // CFBundleIdentifier; empty when none
  std::string version;             // CFBundleVersion
  std::string shortVersion;        // CFBundleShortVersionString
  std::string executableName;      // CFBundleExecutable, else the executable's file name
  std::string name;                // CFBundleName (the product's name), else the executable name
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

// A plug-in bundle loaded by absolute path and owned: the one loader of the system. dlopen with
// RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE, so loading the same path again (as a plug-in loads its
// neighbour) gives the same loaded object, and the code stays mapped after the release: pointers
// bound from it outlive the Bundle. Movable, not copyable.
//
//   velmora::platform::Bundle bundle(folder + "/qelbclPrint.plugin");
//   auto getStatus = bundle.bind<PFN_PPGetStatusInfo>("PPGetStatusInfo");  // null: see error()
//   PrintStatusBinding print;  // a binding table (velmora/*_binding.h): all names or none
//   if (!bundle.bindAll(print)) log(bundle.error());
class Bundle {
 public:
  Bundle() = default;
  // Loads at once; loaded() and error() tell how it went.
  explicit Bundle(const std::string& absolutePath) { load(absolutePath); }
  ~Bundle() { release(); }
  Bundle(Bundle&& other) noexcept;
  Bundle& operator=(Bundle&& other) noexcept;
  Bundle(const Bundle&) = delete;
  Bundle& operator=(const Bundle&) = delete;

  // Releases what was loaded, then loads. A relative path, a missing file, a folder and a file
  // the dynamic loader refuses fail, with the reason in error().
  bool load(const std::string& absolutePath);
  void release();

  bool loaded() const { return handle_ != nullptr; }
  explicit operator bool() const { return loaded(); }
  const std::string& path() const { return path_; }
  // Why the last load or bind failed: "missing export <name> in <path>" for a name.
  const std::string& error() const { return error_; }
  // The loader's handle, for code that hands it on as an opaque value; the Bundle keeps it.
  void* nativeHandle() const { return handle_; }

  // The address of an exported name (function or data); null when it is missing or nothing is
  // loaded.
  void* symbol(const char* name) const;
  template <class Fn>
  Fn bind(const char* name) const {
    return reinterpret_cast<Fn>(symbol(name));
  }
  template <class Fn>
  bool bind(Fn& out, const char* name) const {
    out = bind<Fn>(name);
    return out != nullptr;
  }

  // Binds every export of a binding table, a struct of pointers with
  //   template <class Visit> void forEachExport(Visit&& visit) { visit(member, "Name"); ... }
  // All or none: when a name is missing every pointer is null and error() names the first.
  template <class Table>
  bool bindAll(Table& table) const {
    const char* missing = nullptr;
    table.forEachExport([&](auto& slot, const char* name) {
      if (!bind(slot, name) && !missing) missing = name;
    });
    if (!missing) return true;
    table = Table{};
    error_ = "missing export " + std::string(missing) + " in " + path_;
    return false;
  }

 private:
  void* handle_ = nullptr;
  std::string path_;
  mutable std::string error_;
};

// The file of the loaded image (executable or shared object) that contains address, found with
// dladdr; empty when unknown. A plug-in passes the address of one of its own functions.
std::string imagePathContaining(const void* address);

}  // namespace velmora::platform
