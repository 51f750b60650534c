#pragma once
// Binding of the device-query plug-in "qelbclDevice.plugin" through its binding table. The
// exports of the binding rule are called through Exports(); PDGetStatuses, PDReleaseIString and
// PDReceiveData are looked up at each call, so a missing one fails only that call.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "CommLibWrapper.h"
#include "velmora/device_query_binding.h"

class CPipsDeviceWrapper : public CCommLibWrapper {
 public:
  bool Initialize() override;
  const char* GetDllName() const override;

  // The flag-selected texts of PDGetStatuses added to *texts (a flag present gets the new text).
  // 6 for a null map, 1 when the export is missing, else its code.
  virtual unsigned GetStatusInfo(const tagPipsConfig* config, uint64_t flags,
                                 std::map<uint64_t, std::string>* texts);
  // The printer's data `name` under the length protocol (at most PD_MAX_DATA_BYTES).
  virtual unsigned ReceiveData(const tagPipsConfig* config, const char* name,
                               std::vector<unsigned char>* bytes, uint32_t kind);

  // Bound after a successful Initialize.
  const velmora::DeviceQueryBinding& Exports() const { return m_exports; }

 private:
  velmora::DeviceQueryBinding m_exports;  // the binding rule's names only; the others per call
};
