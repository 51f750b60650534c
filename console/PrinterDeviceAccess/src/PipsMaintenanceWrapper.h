#pragma once
// Binding of the maintenance plug-in "qelbclMaintenance.plugin": test-print jobs, their status and
// cancel, the test-print capabilities and the sync type. Each operation forwards to the export.

#include "CommLibWrapper.h"
#include "velmora/maintenance_binding.h"

class CPipsMaintenanceWrapper : public CCommLibWrapper {
 public:
  bool Initialize() override;
  const char* GetDllName() const override;

  virtual unsigned pmExecJobTestPrint(const tagPipsConfig* config, const tag_JOB_TESTPRINT_PRAM_t* param,
                                      char** jobId, unsigned* printerResult);
  virtual unsigned pmExecJobTestPrintS(const tagPipsConfig* config, const tag_JOB_TESTPRINT_PRAM_t* param,
                                       char** jobId, unsigned* printerResult,
                                       tagPIPS_PROGRESS_CALLBACK_INFO* progress);
  virtual unsigned pmCancelJob(const tagPipsConfig* config, const char* jobId, unsigned* printerResult);
  virtual unsigned pmGetJobExecStatus(const tagPipsConfig* config, const char* jobId, unsigned* state,
                                      unsigned* printerResult);
  virtual void pmReleaseJobID(char* jobId);
  virtual unsigned pmGetCapabilityInfo(const tagPipsConfig* config, tagPMCapabilityInfo** info,
                                       unsigned* flags);
  virtual void pmReleaseCapabilityInfo(tagPMCapabilityInfo* info);
  virtual unsigned pmGetTestPrintSyncType(const tagPipsConfig* config, unsigned* syncType);

 private:
  velmora::MaintenanceBinding m_exports;  // the binding rule's eight names
};
