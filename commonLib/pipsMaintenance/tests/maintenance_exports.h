#pragma once
// The maintenance plug-in's exports as its callers bind them by name; shared by the plug-in's own
// tests (fixture copy beside the fake transport) and the end-to-end tests (staged copy).

#include <string>

#include "platform/bundle.h"
#include "velmora/maintenance_binding.h"

struct MaintenanceExports : velmora::MaintenanceBinding {
  platform::Bundle bundle;

  // Loads the plug-in at path and binds every export; false (with bundle.error()) when it cannot.
  bool load(const std::string& path) {
    return bundle.load(path) && bundle.bindAll(static_cast<velmora::MaintenanceBinding&>(*this));
  }
};
