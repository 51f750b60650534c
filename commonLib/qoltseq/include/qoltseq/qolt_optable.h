#pragma once
// QOLT operation types, the operation-name table and the two data exports of every
// printer-facing plug-in (list KNOWN_TAGS_ORDER and RESERVED_JOBIDS in the plug-in's EXPORTS).

#include <cstdint>

enum E_QOLTOP_TYPE : uint32_t {
  QOLTOP_GET_CAPABILITY = 0,          // GetCapability
  QOLTOP_GET_STATUS = 1,              // GetStatus
  QOLTOP_RESOURCE_RECEIVE = 2,        // StartResource / ReceiveData / EndResource
  QOLTOP_JOB_RECEIVE_DATA = 3,        // StartJob / ReceiveData / EndJob
  QOLTOP_JOB_SEND_DATA = 4,           // StartJob / SendData / EndJob
  QOLTOP_CHECK_DATA = 5,              // StartJob / CheckData / EndJob
  QOLTOP_DELETE_DATA = 6,             // StartJob / DeleteData / EndJob (host job id)
  QOLTOP_MODE_SHIFT = 7,              // StartJob / ModeShift / EndJob (host job id)
  QOLTOP_SEND_DATA = 8,               // StartJob / SendData / EndJob (host job id)
  QOLTOP_JOB_SET_CONFIGURATION = 9,   // StartJob / SetConfiguration / EndJob
  QOLTOP_SET_JOB_CONFIGURATION = 10,  // StartJob / SetJobConfiguration / EndJob (host job id)
  QOLTOP_UPDATE_DATA = 11,            // StartJob / UpdateData / EndJob (host job id)
  QOLTOP_VENDOR_CMD = 12,             // StartJob / VendorCmd / EndJob (host job id)
  QOLTOP_CANCEL_JOB = 13,             // CancelJob
  QOLTOP_CLEANING = 14,               // StartJob / Cleaning / EndJob
  QOLTOP_GET_CONFIGURATION = 15,      // GetConfiguration
  QOLTOP_GET_JOBID_LIST = 16,         // GetJobIDList
  QOLTOP_INSTRUCT_HELD_JOB = 17,      // InstructHeldJob
  QOLTOP_POWER_OFF = 18,              // PowerOff
  QOLTOP_POWER_ON = 19,               // PowerOn
  QOLTOP_ROLLER_CLEANING = 20,        // StartJob / RollerCleaning / EndJob
  QOLTOP_SET_CONFIGURATION_JOB = 21,  // StartJob / SetConfiguration / EndJob
  QOLTOP_TEST_PRINT = 22,             // StartJob / TestPrint / EndJob
  QOLTOP_RESOURCE_SEND = 23,          // StartResource / SendData / EndResource
  QOLTOP_SET_CONFIGURATION = 24,      // SetConfiguration
  QOLTOP_NONE = 25,                   // no operation; ends the table
  QOLTOP_REMOVE_PAPER = 26,           // RemovePaper
};

enum E_QOLTSEQ_STEP : uint32_t {
  QOLTSEQ_STEP_START = 0,
  QOLTSEQ_STEP_BODY = 1,
  QOLTSEQ_STEP_END = 2,
};

// Bidi settings (CRequest::getBidiSetting).
enum : uint32_t {
  QOLT_BIDI_ON = 0,          // start request carries "qolt:bidi" "1"
  QOLT_BIDI_HOST_JOBID = 1,  // start request carries "qolt:bidi" "0"; host job id on every request
  QOLT_BIDI_NONE = 2,        // neither
};

struct QOLT_OP_STRING {
  uint32_t kind;  // 1 to 3 (0 for the closing row); read by findOperationType
  uint8_t isDefault;
  E_QOLTOP_TYPE type;
  const char* names[3];  // by E_QOLTSEQ_STEP
};

inline constexpr unsigned QOLT_OP_STRINGS_COUNT = 27;
extern const QOLT_OP_STRING QOLT_OP_STRINGS[QOLT_OP_STRINGS_COUNT];

// Operation name of a type at a step (body 1, end 2, anything else start); "" for unknown types.
const char* qoltOperationString(E_QOLTOP_TYPE type, E_QOLTSEQ_STEP step);
uint32_t qoltBidiSetting(E_QOLTOP_TYPE type);

inline constexpr unsigned KNOWN_TAGS_ORDER_COUNT = 21;  // the last entry is null

extern "C" {
extern const char* const KNOWN_TAGS_ORDER[KNOWN_TAGS_ORDER_COUNT];
extern const uint32_t RESERVED_JOBIDS[1];
}
