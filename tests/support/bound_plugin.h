#pragma once
// A plug-in loaded by absolute path for a test, with the exports of its binding table
// (velmora/*_binding.h) bound: plugin.PPGetStatusInfo(...).

#include <string>

#include "platform/bundle.h"

namespace velmora::test {

template <class Binding>
struct BoundPlugin : Binding {
  velmora::platform::Bundle bundle;

  // Loads and binds every export of the table; false, with bundle.error(), when it cannot.
  bool load(const std::string& absolutePath) {
    return bundle.load(absolutePath) && bundle.bindAll(static_cast<Binding&>(*this));
  }
  void* symbol(const char* name) const { return bundle.symbol(name); }
};

}  // namespace velmora::test
