#pragma once
// The printers the operator is adding, and the three checks made of each before they join the
// managed list: MAC address, calibration-link support and the QOLT services offered. Each check
// is one pass (QoltThreadMng); a printer whose check fails, or does not end before the deadline,
// is marked with DUPLICATE_NOT_REACHED and left alone by the later checks.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "MngPrinterListModel/MngPrinterList.h"
#include "MngPrinterListModel/QoltThreadMng.h"

// Lets one MAC-address query of the added-printer checks run at a time in the process.
extern std::mutex gGetMacAddr_mtx;

// The device access of one check of a printer being added: no connection controller, so the
// checks do not queue behind other operations on the port, and no IP tracker, so the printer is
// asked at the address its search found; the environment text, when given, is handed on.
std::unique_ptr<CPrinterDeviceAccessEnv> makeAddedPrinterCheckAccess(const QoltCheckTask& task);

class CMngAddedPrinterList : public CMngPrinterList {
 public:
  CMngAddedPrinterList() : CMngPrinterList(false) {}

  // Each: 0 the pass ended in time, 1 it failed to start, 3 the deadline passed.
  int GetMacAddress(const QoltCheckParams& params, uint32_t timeoutSeconds);
  int GetCalibrationAvailable(const QoltCheckParams& params, uint32_t timeoutSeconds);
  int GetSupportQoltService(const QoltCheckParams& params, uint32_t timeoutSeconds);
  // True when it failed.
  bool GetTrackingName(const char* portName, int32_t nicIndex, std::string* trackingName) const;

  void StartCommunication() { m_communication = true; }
  void StopCommunication() { m_communication = false; }
  bool IsCommunication() const { return m_communication; }

 private:
  std::atomic<bool> m_communication{false};
};
