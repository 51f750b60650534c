#pragma once
// A plug-in bundle loaded by absolute path for a test, with its exports bound by name. The
// caller decides what a failed load or a missing export means (a failure, an exception).

#include <string>

namespace velmora::test {

class PluginHandle {
 public:
  PluginHandle() = default;
  // Loads at once; loaded() and error() tell how it went.
  explicit PluginHandle(const std::string& absolutePath) { load(absolutePath); }
  ~PluginHandle();
  PluginHandle(const PluginHandle&) = delete;
  PluginHandle& operator=(const PluginHandle&) = delete;

  // dlopen(RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE): the code stays mapped after close, so
  // pointers bound from it outlive the handle, and loading the same path again (as a plug-in
  // loads its neighbour) gives the same loaded object. Closes an earlier load first.
  bool load(const std::string& absolutePath);
  bool loaded() const { return handle_ != nullptr; }
  // Why the last load failed; empty after a good one.
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }

  // The exported name's address; null when missing or nothing is loaded.
  void* symbol(const char* name) const;

  // Binds fn to the export `name`; false (fn null) when it is missing.
  template <class Fn>
  bool bind(Fn& fn, const char* name) const {
    fn = reinterpret_cast<Fn>(symbol(name));
    return fn != nullptr;
  }

 private:
  void close();

  void* handle_ = nullptr;
  std::string path_;
  std::string error_;
};

}  // namespace velmora::test
