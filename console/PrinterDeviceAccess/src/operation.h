#pragma once
// The operation template every device-access operation follows: load the plug-ins of its mask,
// check the wrappers, fill the connection record, take the turn on the port; then the operation's
// own body; then free the plug-ins and end the turn (with stop exactly when the result is 5).

#include <new>

#include "PrinterDeviceAccess/PrinterDeviceAccess.h"

// The five values that name the printer, as every operation takes them.
#define DA_ADDRESS \
  Address { portName, portType, portOption, locationId, nicIndex }

struct CPrinterDeviceAccess::Address {
  const char* portName;
  const char* portType;
  const char* portOption;
  uint32_t locationId;
  int32_t nicIndex;
};

struct CPrinterDeviceAccess::OperationSpec {
  unsigned short mask = 0;
  bool fillsConfig = true;     // false: no connection record and no turn
  bool takesTurn = true;       // false: the record is filled but the port is not queued on
  bool keepsWrappers = false;  // true: the wrappers stay loaded after the body
  bool bareLines = false;      // true: the lines below carry no component
  // Lines for the template's own failures; each is formatted with the port name and the port type.
  const char* loadFailed = nullptr;    // 2
  const char* noWrapper = nullptr;     // 3
  const char* configFailed = nullptr;  // 1
  const char* startStopped = nullptr;  // StartConnection 4, result 5; logged with startStoppedCode
  uint32_t startStoppedCode = 0;
  const char* startFailed = nullptr;  // other StartConnection results, result 1; logged with that result
};

class CPrinterDeviceAccess::Operation {
 public:
  Operation(CPrinterDeviceAccess& access, const OperationSpec& spec, const Address& address)
      : m_access(access), m_spec(spec), m_address(address) {}
  ~Operation() { Finish(PRDEVAC_FAILURE); }
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;

  // Runs the template around body(config) -> device-access result. An allocation failure inside
  // the body gives 7 and anything else thrown gives 1; what the body holds is given back by its
  // own scope exits first.
  template <class Body>
  int Run(Body&& body) {
    int result = Begin();
    if (result == PRDEVAC_SUCCESS) {
      try {
        result = body(m_config);
      } catch (const std::bad_alloc&) {
        result = PRDEVAC_NO_MEMORY;
      } catch (...) {
        result = PRDEVAC_FAILURE;
      }
    }
    return Finish(result);
  }

 private:
  int Begin();
  // Frees the plug-ins (unless kept) and ends the turn, once.
  int Finish(int result);
  void Log(const char* line, uint32_t code) const;

  CPrinterDeviceAccess& m_access;
  const OperationSpec& m_spec;
  const Address& m_address;
  _tagPipsConfig m_config{};
  bool m_configFilled = false;
  bool m_turnTaken = false;
  bool m_finished = false;
};
