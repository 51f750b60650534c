/*
 * Owns one dlopen handle at a time; load() closes the previous one first, and the path and error
 * text describe the latest attempt.
 */
#include "plugin_loader.h"

#include <dlfcn.h>

namespace velmora::test {

PluginHandle::~PluginHandle() { close(); }

bool PluginHandle::load(const std::string& absolutePath) {
  close();
  path_ = absolutePath;
  error_.clear();
  handle_ = dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle_ == nullptr) {
    // dlerror() clears its message when read, so one call's result is kept.
    const char* why = dlerror();
    error_ = why != nullptr ? why : "cannot load " + absolutePath;
  }
  return handle_ != nullptr;
}

void* PluginHandle::symbol(const char* name) const {
  return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

void PluginHandle::close() {
  if (handle_ != nullptr) dlclose(handle_);
  handle_ = nullptr;
}

}  // namespace velmora::test
