#pragma once
// The maintenance plug-in's exports as its callers bind them by name; shared by the plug-in's own
// tests (fixture copy beside the fake transport) and the end-to-end tests (staged copy).

#include "plugin_loader.h"
#include "velmora/maintenance.h"

struct MaintenanceExports {
  PFN_pmExecJobTestPrint execJobTestPrint = nullptr;
  PFN_pmExecJobTestPrintS execJobTestPrintS = nullptr;
  PFN_pmTestPrint testPrint = nullptr;
  PFN_pmReleaseJobID releaseJobID = nullptr;
  PFN_pmGetJobExecStatus getJobExecStatus = nullptr;
  PFN_pmCancelJob cancelJob = nullptr;
  PFN_pmGetCapabilityInfo getCapabilityInfo = nullptr;
  PFN_pmReleaseCapabilityInfo releaseCapabilityInfo = nullptr;
  PFN_pmGetTestPrintSyncType getTestPrintSyncType = nullptr;

  // Binds every export from bundle; onMissing(name) for each one it lacks.
  template <class OnMissing>
  void bindAll(const velmora::test::PluginHandle& bundle, OnMissing onMissing) {
    auto bind = [&](auto& fn, const char* name) {
      if (!bundle.bind(fn, name)) onMissing(name);
    };
    bind(execJobTestPrint, "pmExecJobTestPrint");
    bind(execJobTestPrintS, "pmExecJobTestPrintS");
    bind(testPrint, "pmTestPrint");
    bind(releaseJobID, "pmReleaseJobID");
    bind(getJobExecStatus, "pmGetJobExecStatus");
    bind(cancelJob, "pmCancelJob");
    bind(getCapabilityInfo, "pmGetCapabilityInfo");
    bind(releaseCapabilityInfo, "pmReleaseCapabilityInfo");
    bind(getTestPrintSyncType, "pmGetTestPrintSyncType");
  }
};
