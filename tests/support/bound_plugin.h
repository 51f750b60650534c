#pragma once
// A plug-in loaded by absolute path for a test, with the exports of its binding table
// (velmora/*_binding.h) bound: plugin.PPGetStatusInfo(...).

#include <stdexcept>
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
  // The same, throwing with bundle.error() when it cannot (which fails the test that asked).
  void loadOrThrow(const std::string& absolutePath) {
    if (!load(absolutePath)) throw std::runtime_error(bundle.error());
  }
  void* symbol(const char* name) const { return bundle.symbol(name); }
};

#ifdef VELMORA_TEST_PLUGINS_DIR
// The plug-in bundle BundleName of the test's plug-ins folder, loaded and bound by load() or thrown:
//   inline constexpr char kPrintBundle[] = "qelbclPrint.plugin";
//   using PrintPlugin = velmora::test::PluginBesideTest<velmora::PrintStatusBinding, kPrintBundle>;
template <class Binding, const char* BundleName>
struct PluginBesideTest : BoundPlugin<Binding> {
  void load() { BoundPlugin<Binding>::loadOrThrow(std::string(VELMORA_TEST_PLUGINS_DIR) + "/" + BundleName); }
};
#endif

}  // namespace velmora::test
