/*
 * Holds the constant tables that requests are built from, plus two lookups over them. One lookup
 * turns an operation and a step into the name sent in the command, the other tells how an
 * operation handles its job id. Neither lookup reports an error: an operation without an entry
 * gets an empty name and QOLT_BIDI_NONE.
 */
#include "qoltseq/qolt_optable.h"

extern "C" {
// The order is significant. qolt_rules::add_node places a known tag behind the nearest earlier tag
// of this list that is already present, so moving an entry changes the order of parameters in
// requests. The null entry ends the search loop.
const char* const KNOWN_TAGS_ORDER[KNOWN_TAGS_ORDER_COUNT] = {
    "qolt:jobID",
    "qolt:bidi",
    "qolt:poweronmode",
    "vzq:kqoperation",
    "vzq:kqmode",
    "qolt:job_description",
    "qolt:format",
    "qolt:datasize",
    "qolt:datawidth",
    "qolt:datalength",
    "qolt:papersize",
    "qolt:papertype",
    "qolt:custom_papertype",
    "qolt:icc_name",
    "qolt:borderlessprint",
    "vzq:selfPLIagreement",
    "vzq:nextpage",
    "qolt:type",
    "qolt:inkgroup",
    "qolt:inputbin",
    nullptr,
};

// CRequest::validJobId rejects this value, so a generated job id skips it.
const uint32_t RESERVED_JOBIDS[1] = {12345678};
}

// The three names are selected by step; operations without separate phases repeat one name, which
// makes the step irrelevant. qoltOperationString depends on the positions: GetCapability in row 0,
// the others in rows 1 to 25 and the closing QOLTOP_NONE in row 26. A new row needs a larger loop
// bound there.
const QOLT_OP_STRING QOLT_OP_STRINGS[QOLT_OP_STRINGS_COUNT] = {
    {1, 1, QOLTOP_GET_CAPABILITY, {"GetCapability", "GetCapability", "GetCapability"}},
    {1, 1, QOLTOP_GET_STATUS, {"GetStatus", "GetStatus", "GetStatus"}},
    {1, 1, QOLTOP_RESOURCE_RECEIVE, {"StartResource", "ReceiveData", "EndResource"}},
    {1, 1, QOLTOP_RESOURCE_SEND, {"StartResource", "SendData", "EndResource"}},
    {3, 0, QOLTOP_JOB_RECEIVE_DATA, {"StartJob", "ReceiveData", "EndJob"}},
    {3, 0, QOLTOP_JOB_SEND_DATA, {"StartJob", "SendData", "EndJob"}},
    {1, 1, QOLTOP_CHECK_DATA, {"StartJob", "CheckData", "EndJob"}},
    {2, 1, QOLTOP_DELETE_DATA, {"StartJob", "DeleteData", "EndJob"}},
    {2, 1, QOLTOP_MODE_SHIFT, {"StartJob", "ModeShift", "EndJob"}},
    {2, 0, QOLTOP_SEND_DATA, {"StartJob", "SendData", "EndJob"}},
    {2, 0, QOLTOP_JOB_SET_CONFIGURATION, {"StartJob", "SetConfiguration", "EndJob"}},
    {2, 1, QOLTOP_SET_JOB_CONFIGURATION, {"StartJob", "SetJobConfiguration", "EndJob"}},
    {2, 1, QOLTOP_UPDATE_DATA, {"StartJob", "UpdateData", "EndJob"}},
    {2, 1, QOLTOP_VENDOR_CMD, {"StartJob", "VendorCmd", "EndJob"}},
    {1, 1, QOLTOP_CANCEL_JOB, {"CancelJob", "CancelJob", "CancelJob"}},
    {1, 1, QOLTOP_CLEANING, {"StartJob", "Cleaning", "EndJob"}},
    {1, 1, QOLTOP_GET_CONFIGURATION, {"GetConfiguration", "GetConfiguration", "GetConfiguration"}},
    {1, 1, QOLTOP_GET_JOBID_LIST, {"GetJobIDList", "GetJobIDList", "GetJobIDList"}},
    {1, 1, QOLTOP_INSTRUCT_HELD_JOB, {"InstructHeldJob", "InstructHeldJob", "InstructHeldJob"}},
    {1, 1, QOLTOP_POWER_OFF, {"PowerOff", "PowerOff", "PowerOff"}},
    {1, 1, QOLTOP_POWER_ON, {"PowerOn", "PowerOn", "PowerOn"}},
    {1, 1, QOLTOP_ROLLER_CLEANING, {"StartJob", "RollerCleaning", "EndJob"}},
    {1, 1, QOLTOP_SET_CONFIGURATION_JOB, {"StartJob", "SetConfiguration", "EndJob"}},
    {1, 1, QOLTOP_TEST_PRINT, {"StartJob", "TestPrint", "EndJob"}},
    {3, 0, QOLTOP_SET_CONFIGURATION, {"SetConfiguration", "SetConfiguration", "SetConfiguration"}},
    {1, 1, QOLTOP_REMOVE_PAPER, {"RemovePaper", "RemovePaper", "RemovePaper"}},
    {0, 0, QOLTOP_NONE, {"", "", ""}},
};

const char* qoltOperationString(E_QOLTOP_TYPE type, E_QOLTSEQ_STEP step) {
  const QOLT_OP_STRING* row = nullptr;
  if (type == QOLTOP_GET_CAPABILITY) {
    row = &QOLT_OP_STRINGS[0];
  } else {
    for (unsigned i = 1; i <= 25; ++i) {
      if (QOLT_OP_STRINGS[i].type == type) {
        row = &QOLT_OP_STRINGS[i];
        break;
      }
    }
  }
  if (row == nullptr) return "";
  // The enum value serves directly as the column, so BODY and END must stay valid indexes of
  // names. Other steps use column 0; QOLTOP_SEND_DATA then yields "StartJob".
  const unsigned index =
      (step == QOLTSEQ_STEP_BODY || step == QOLTSEQ_STEP_END) ? static_cast<unsigned>(step) : 0u;
  return row->names[index];
}

// CRequest::setParamSet acts on this value: QOLT_BIDI_ON adds "qolt:bidi" 1 to the start step,
// QOLT_BIDI_HOST_JOBID adds "qolt:bidi" 0 there and a host-generated job id in each step.
uint32_t qoltBidiSetting(E_QOLTOP_TYPE type) {
  switch (type) {
    case QOLTOP_RESOURCE_RECEIVE:
    case QOLTOP_RESOURCE_SEND:
    case QOLTOP_JOB_RECEIVE_DATA:
    case QOLTOP_JOB_SEND_DATA:
    case QOLTOP_CHECK_DATA:
    case QOLTOP_JOB_SET_CONFIGURATION:
    case QOLTOP_CLEANING:
    case QOLTOP_ROLLER_CLEANING:
    case QOLTOP_SET_CONFIGURATION_JOB:
    case QOLTOP_TEST_PRINT:
    case QOLTOP_SET_CONFIGURATION: return QOLT_BIDI_ON;
    case QOLTOP_DELETE_DATA:
    case QOLTOP_MODE_SHIFT:
    case QOLTOP_SEND_DATA:
    case QOLTOP_SET_JOB_CONFIGURATION:
    case QOLTOP_UPDATE_DATA:
    case QOLTOP_VENDOR_CMD: return QOLT_BIDI_HOST_JOBID;
    default: return QOLT_BIDI_NONE;
  }
}
