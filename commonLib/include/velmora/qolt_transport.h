#pragma once
// What crosses between the command layer and the transport plug-in "qelbclpicott.plugin":
// command records, XML nodes, connection and retry records, namespaces, callbacks, the entry
// points bound by name and the transport codes. Byte-packed, little-endian, 64-bit pointers.

#include <cstddef>
#include <cstdint>

#define PICOTT_BUNDLE_NAME "qelbclpicott.plugin"

// Entry-point names of the transport plug-in.
#define PICOTT_FUNC_INITIALIZE "Initialize"
#define PICOTT_FUNC_SEND_COMMAND "SendCommand"
#define PICOTT_FUNC_FREE_COMMAND_RESPONSE "freeCommandResponse"
#define PICOTT_FUNC_CREATE_XML "CreateXMLfromCmdSpec"
#define PICOTT_FUNC_TERMINATE "Terminate"

// Namespaces of the command document. The host is the maker's web domain, set at build time.
#ifndef QOLT_NS_HOST
#define QOLT_NS_HOST "http://www.velmora.example"
#endif
#define QOLT_NS_COMMON_PREFIX "qolt"
#define QOLT_NS_COMMON_URI QOLT_NS_HOST "/ns/cmd/2008/07/common/"
#define QOLT_NS_VENDOR_PREFIX "vzq"
#define QOLT_NS_VENDOR_URI QOLT_NS_HOST "/ns/cmd/2008/07/velmora/"

#pragma pack(push, 1)

// One XML node. Request trees are built with calloc/strdup by the command layer; answer trees
// belong to the transport and go back through "freeCommandResponse". Attribute nodes use only
// pName and pValue.
typedef struct _tagXmlElemKeyValue {
  char* pName;     // qualified name, e.g. "qolt:jobID"
  char* pValue;    // text value
  uint32_t cdata;  // non-zero: value is sent as character data
  struct _tagXmlElemKeyValue* pChildren;
  uint32_t childNum;
  struct _tagXmlElemKeyValue* pAttrs;
  uint32_t attrNum;
} tagXmlElemKeyValue;

// One command (request) or one answer, in the same layout.
typedef struct _tagCmdSpec {
  char service[256];              // "media", "print", "maintenance", ...
  char operation[256];            // operation name of the step
  tagXmlElemKeyValue* pParamSet;  // top-level parameter nodes
  uint32_t paramSetNum;
  unsigned char* pAppData;  // application data (lent in a request)
  uint32_t appDataSize;
  char appDataPath[512];      // file sent as application data; empty when none
  uint32_t appDataChunkSize;  // bytes per chunk when sending that file
} tagCmdSpec;

// Connection record built from tagPipsConfig by the command layer.
typedef struct _tagConnectInfo {
  uint32_t connType;             // 1 IPv4, 2 IPv6, 3 USB, or the low 16 bits of portType
  char address[256];             // numeric address (optionally with port) or USB port name
  int (*pfnCancelCheck)(void*);  // polled by the transport; non-zero stops the request
  void* pCancelCheckArg;
  uint32_t locationId;  // USB location id
  uint32_t nicIndex;    // IPv6 scope id
} tagConnectInfo;

// Retry record. The extended one (third SendCommand argument) carries in retryCount:
// bits 16-31 flag bits (PICOTT_RETRYFLAG_*), bits 6-15 the 10-bit extension value, bits 0-5 the
// attempt number modulo 64.
typedef struct _tagCommRetry {
  uint32_t retryCount;
  uint32_t retryInterval;
} tagCommRetry;

typedef struct _tagXmlNameSpace {
  char* pPrefix;  // "vzq"
  char* pUri;     // QOLT_NS_VENDOR_URI
} tagXmlNameSpace;

// A non-zero result stops the exchange; for the expected-response wait (kind 8) it ends it with
// success instead (see the kinds below). answer is the record in hand (a partial answer) or null.
typedef unsigned (*PFN_PICOTT_CALLBACK)(_tagCmdSpec* answer, void* arg1, void* arg2);

typedef struct tagPICOTT_CALLBACK_INFO {
  PFN_PICOTT_CALLBACK pfnCallback;
  void* pArg1;
  void* pArg2;
  uint32_t kind;  // PICOTT_CALLBACK_*
} tagPICOTT_CALLBACK_INFO;

#pragma pack(pop)

static_assert(sizeof(tagXmlElemKeyValue) == 44);
static_assert(offsetof(tagXmlElemKeyValue, pName) == 0);
static_assert(offsetof(tagXmlElemKeyValue, pValue) == 8);
static_assert(offsetof(tagXmlElemKeyValue, cdata) == 16);
static_assert(offsetof(tagXmlElemKeyValue, pChildren) == 20);
static_assert(offsetof(tagXmlElemKeyValue, childNum) == 28);
static_assert(offsetof(tagXmlElemKeyValue, pAttrs) == 32);
static_assert(offsetof(tagXmlElemKeyValue, attrNum) == 40);

static_assert(sizeof(tagCmdSpec) == 1052);
static_assert(offsetof(tagCmdSpec, service) == 0);
static_assert(offsetof(tagCmdSpec, operation) == 256);
static_assert(offsetof(tagCmdSpec, pParamSet) == 512);
static_assert(offsetof(tagCmdSpec, paramSetNum) == 520);
static_assert(offsetof(tagCmdSpec, pAppData) == 524);
static_assert(offsetof(tagCmdSpec, appDataSize) == 532);
static_assert(offsetof(tagCmdSpec, appDataPath) == 536);
static_assert(offsetof(tagCmdSpec, appDataChunkSize) == 1048);

static_assert(sizeof(tagConnectInfo) == 284);
static_assert(offsetof(tagConnectInfo, connType) == 0);
static_assert(offsetof(tagConnectInfo, address) == 4);
static_assert(offsetof(tagConnectInfo, pfnCancelCheck) == 260);
static_assert(offsetof(tagConnectInfo, pCancelCheckArg) == 268);
static_assert(offsetof(tagConnectInfo, locationId) == 276);
static_assert(offsetof(tagConnectInfo, nicIndex) == 280);

static_assert(sizeof(tagCommRetry) == 8);
static_assert(offsetof(tagCommRetry, retryInterval) == 4);

static_assert(sizeof(tagXmlNameSpace) == 16);
static_assert(offsetof(tagXmlNameSpace, pUri) == 8);

static_assert(sizeof(tagPICOTT_CALLBACK_INFO) == 28);
static_assert(offsetof(tagPICOTT_CALLBACK_INFO, pfnCallback) == 0);
static_assert(offsetof(tagPICOTT_CALLBACK_INFO, pArg1) == 8);
static_assert(offsetof(tagPICOTT_CALLBACK_INFO, pArg2) == 16);
static_assert(offsetof(tagPICOTT_CALLBACK_INFO, kind) == 24);

// Callback kinds. A non-zero result of kinds 1, 2 and 4 cancels the exchange (PICOTT_E_CANCELLED).
// A non-zero result of kind 8 says "the expected answer is here, stop waiting": SendCommand ends
// with PICOTT_OK and returns that interim answer as its one answer, without the final answer.
enum : uint32_t {
  PICOTT_CALLBACK_DATASIZE = 1,           // answer carries "qolt:datasize"; arg1 filter, arg2 uint32_t*
  PICOTT_CALLBACK_RESPONSE_WAIT = 2,      // interim answer or idle tick while an answer is pending
  PICOTT_CALLBACK_SEND_PROGRESS = 4,      // while application data are being sent
  PICOTT_CALLBACK_EXP_RESPONSE_WAIT = 8,  // interim answer or idle tick: is the expected answer here?
};

// Flag bits of the extended retry record's first word.
enum : uint32_t {
  PICOTT_RETRYFLAG_MODE20 = 0x10000,  // sequence mode 0x20, every request
  PICOTT_RETRYFLAG_MODE40 = 0x20000,  // sequence mode 0x40, every request but the pre-check
};

// Opaque connection handle of the transport.
typedef void* HPICOTT;

// Transport codes (results of SendCommand and CreateXMLfromCmdSpec). The command layer maps them
// into result codes (in brackets).
enum : unsigned {
  PICOTT_OK = 0,                      // [0] exchange done, answers returned
  PICOTT_E_GENERAL = 1,               // [1] unspecified failure inside the transport
  PICOTT_E_BUSY = 2,                  // [2] printer or port busy (in use by another host/job)
  PICOTT_E_NOT_CONNECTED = 3,         // [3] could not connect: refused, unreachable, no USB device
  PICOTT_E_TIMEOUT = 4,               // [4] connect time-out
  PICOTT_E_COMMUNICATION = 5,         // [5] connection dropped or send/receive failed mid-exchange
  PICOTT_E_PARAMETER = 6,             // [6] bad argument or record (null, unterminated, bad handle)
  PICOTT_E_NO_MEMORY = 7,             // [7] allocation failed
  PICOTT_E_INVALID_RESPONSE = 8,      // [8] answer malformed, not a command document, or too large
  PICOTT_E_CANCELLED = 9,             // [12] the cancel check or a callback (kinds 1, 2, 4) stopped it
  PICOTT_E_REFUSED = 10,              // [27] printer refused the request (HTTP 401/403)
  PICOTT_E_SERVICE_UNAVAILABLE = 11,  // [30] no QOLT service at the address (HTTP 404/503)
  PICOTT_E_RESPONSE_TIMEOUT = 12,     // [32] connected, but the answer did not come in time
  PICOTT_E_DATA_FILE = 13,            // [36] the application data file cannot be read
  PICOTT_E_LAST = 13,
};

// What the transport holds of the process's open files, for callers that size their work by the
// limit of open files (a refresh of a thousand printers at once).
enum : unsigned {
  // For the process, whatever it exchanges: its transfer loops and the handles that exchanges are
  // driven on where they are made.
  PICOTT_PROCESS_DESCRIPTORS = 64,
  // For a connection while the body of its command goes out whole, as a status, capability or
  // configuration query's does: its socket.
  PICOTT_COMMAND_DESCRIPTORS = 1,
  // For a thread after such a query: its connection, kept a moment for the thread's next query to
  // the same printer, and closed before the thread opens a connection of several commands.
  PICOTT_KEPT_DESCRIPTORS = 1,
  // For any connection at most: its socket, the wake-up pair of a handle of its own that a body read
  // as it is sent is driven on, and the data file it is read from.
  PICOTT_CONNECTION_DESCRIPTORS = 4,
};

// Entry points, bound by name.
// "Initialize": connection record, whole portType word (option bits included), service, operation
// name of the start step; returns a connection handle, null on failure.
typedef HPICOTT (*PFN_PICOTT_INITIALIZE)(const _tagConnectInfo* connection, unsigned portType,
                                         const char* service, const char* operation);

// "SendCommand": sends request and returns the answers (valid until "freeCommandResponse").
// *bidirectional is in and out: the transport says whether the connection is bidirectional.
// callbacks may be null when callbackCount is 0. Returns a transport code.
typedef unsigned (*PFN_PICOTT_SEND_COMMAND)(const _tagConnectInfo* connection, const _tagCommRetry* retry,
                                            const _tagCommRetry* retryExt, const _tagCmdSpec* request,
                                            const _tagXmlNameSpace* namespaces, unsigned long namespaceCount,
                                            _tagCmdSpec** answers, unsigned* answerCount, bool* bidirectional,
                                            HPICOTT handle, const tagPICOTT_CALLBACK_INFO* callbacks,
                                            unsigned callbackCount);

// "freeCommandResponse": releases what "SendCommand" returned; accepts null and 0.
typedef void (*PFN_PICOTT_FREE_COMMAND_RESPONSE)(_tagCmdSpec* answers, unsigned answerCount);

// "Terminate": closes the connection; the result is ignored by the command layer.
typedef unsigned (*PFN_PICOTT_TERMINATE)(HPICOTT handle);

// "CreateXMLfromCmdSpec": with a null buffer and size 0 reports the size the XML text needs in
// *sizeOut; with a buffer writes the XML text and its size. Returns a transport code.
typedef unsigned (*PFN_PICOTT_CREATE_XML)(const _tagCmdSpec* record, char* buffer, unsigned long bufferSize,
                                          unsigned long* sizeOut, const _tagXmlNameSpace* namespaces,
                                          unsigned long namespaceCount);

// The exports, declared with the types above so that the transport's (and a test fake's)
// definitions are checked against them.
extern "C" {
__attribute__((visibility("default"))) HPICOTT Initialize(const _tagConnectInfo* connection,
                                                          unsigned portType, const char* service,
                                                          const char* operation);
__attribute__((visibility("default"))) unsigned SendCommand(
    const _tagConnectInfo* connection, const _tagCommRetry* retry, const _tagCommRetry* retryExt,
    const _tagCmdSpec* request, const _tagXmlNameSpace* namespaces, unsigned long namespaceCount,
    _tagCmdSpec** answers, unsigned* answerCount, bool* bidirectional, HPICOTT handle,
    const tagPICOTT_CALLBACK_INFO* callbacks, unsigned callbackCount);
__attribute__((visibility("default"))) void freeCommandResponse(_tagCmdSpec* answers, unsigned answerCount);
__attribute__((visibility("default"))) unsigned Terminate(HPICOTT handle);
__attribute__((visibility("default"))) unsigned CreateXMLfromCmdSpec(const _tagCmdSpec* record, char* buffer,
                                                                     unsigned long bufferSize,
                                                                     unsigned long* sizeOut,
                                                                     const _tagXmlNameSpace* namespaces,
                                                                     unsigned long namespaceCount);
}
