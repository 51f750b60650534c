#pragma once
// Binding of the maintenance plug-in "qelbclMaintenance.plugin": test-print jobs, their status and
// cancel, the test-print capabilities and the sync type. Each operation forwards to the export.

#include "CommLibWrapper.h"
#include "velmora/maintenance.h"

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
  PFN_pmExecJobTestPrint m_pmExecJobTestPrint = nullptr;
  PFN_pmCancelJob m_pmCancelJob = nullptr;
  PFN_pmGetJobExecStatus m_pmGetJobExecStatus = nullptr;
  PFN_pmReleaseJobID m_pmReleaseJobID = nullptr;
  PFN_pmGetCapabilityInfo m_pmGetCapabilityInfo = nullptr;
  PFN_pmReleaseCapabilityInfo m_pmReleaseCapabilityInfo = nullptr;
  PFN_pmExecJobTestPrintS m_pmExecJobTestPrintS = nullptr;
  PFN_pmGetTestPrintSyncType m_pmGetTestPrintSyncType = nullptr;
};
