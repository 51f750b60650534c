#pragma once
// The device access with an IP tracker attached, and its communication-environment variant, which
// the models build. A printer on the network may change its address: given an operation's filled
// connection record the tracker may rewrite it (above all its port name) so that the request
// reaches the printer where it is now. Only GetPhysicalInputbinInfo, GetCurrentPaperSizeInfo and
// GetEidInfo consult it, after taking their turn; the rewritten record serves the rest of that
// operation only, and the turn is still ended under the address the caller gave.

#include "PrinterDeviceAccess/PrinterDeviceAccess.h"

// Tracker answers.
enum : unsigned {
  IPTRACK_UNCHANGED = 552,
  IPTRACK_PORTNAME_CHANGED = 31983,
};

// A tracker as its owner hands it to the models; the context must outlive every object using it.
struct IpTrackerAdaptor {
  void* context;
  IpTrackerCallback callback;
};

class CPrinterDeviceAccessTrack : public CPrinterDeviceAccess {
 public:
  CPrinterDeviceAccessTrack(unsigned retryCount, unsigned retryInterval, CConnectionController* controller);
  CPrinterDeviceAccessTrack(CancelChecker cancel, void* cancelArg, unsigned retryCount,
                            unsigned retryInterval, CConnectionController* controller);
  ~CPrinterDeviceAccessTrack() override;

  // Calls the tracker with the record (when one is set); true exactly when one is set.
  bool IpTracker_Track(_tagPipsConfig* config, bool flag) const override;
  virtual void Initialize(void* context, IpTrackerCallback callback);

 private:
  void* m_pIptContext = nullptr;
  IpTrackerCallback m_IptTrack = nullptr;
};

class CPrinterDeviceAccessEnv : public CPrinterDeviceAccessTrack {
 public:
  using CPrinterDeviceAccessTrack::CPrinterDeviceAccessTrack;
  ~CPrinterDeviceAccessEnv() override;

  bool IpTracker_Track(_tagPipsConfig* config, bool flag) const override;
  bool AdaptCommunEnv(const char* text, _tagPipsConfig* config, unsigned value) const override;
  using CPrinterDeviceAccessTrack::Initialize;
  // Stores the tracker; the two texts are not used. Always true.
  virtual bool Initialize(void* context, IpTrackerCallback callback, const char* text1, const char* text2);
  // Copies the object's logging information for communenv_logging (zeros when it has none).
  virtual void SetCommunEnvLoggingInfo() const;
};

// The log entry that an outside communication-environment component may call: one line through
// gPutLog with the logging information SetCommunEnvLoggingInfo copied last, component "app" and an
// empty detail. Exported from every console-side executable (velmora_link_communenv_hooks).
void communenv_logging(const char* file, unsigned int line, char level, unsigned int code, const char* format,
                       ...) __attribute__((format(printf, 5, 6)));

namespace velmora::printerdeviceaccess {

// A tracker for an owner that has none of its own: it leaves every record as it is (552), so that
// a printer is reached at its registered address.
IpTrackerAdaptor keepAddressTracker();

// The process-wide logging information of communenv_logging (zeros until set).
void setCommunEnvLoggingInfo(const LoggingInfo* info);
LoggingInfo communEnvLoggingInfo();

}  // namespace velmora::printerdeviceaccess
