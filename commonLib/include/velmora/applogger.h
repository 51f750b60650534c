#pragma once
// Logger plug-in "qelbclLogger.plugin": its settings record and its three exports. Every writer of
// a log file (the plug-ins' logging bridge, the console's and the calibration applications' log
// front ends) fills tagAPPLOGGER_INFO_t and binds the exports by name through the types below.
// Byte-packed, little-endian, 64-bit pointers; the offsets are interface.

#include <cstddef>
#include <cstdint>

// Level getter: writes the enabled level letters (NUL-terminated) into buf of size bytes and
// returns non-zero, or returns 0 when the record's default levels apply. A 32-bit int result.
typedef int (*PFN_APPLOGGER_GET_LEVELS)(char* buf, size_t size);

#pragma pack(push, 1)

typedef struct _tagAPPLOGGER_INFO_t {
  char logPath[260];                   // log file; also names the file's lock. Empty: alWrite fails with 2
  char appId[128];                     // written into every record
  char fieldSep[3];                    // at most 2 characters; empty: ";"
  char recordSep[3];                   // at most 2 characters; empty: "\r\n"
  PFN_APPLOGGER_GET_LEVELS getLevels;  // null: defaultLevels apply
  char defaultLevels[64];              // enabled level letters ('*' enables all); empty: none
  uint64_t maxSize;                    // rotation threshold in bytes, compared as signed; 0: 104857600
  int32_t rotationMode;                // 0 none, 2 move aside to "<logPath>.bak", 4 drop the oldest records
} tagAPPLOGGER_INFO_t;

#pragma pack(pop)

static_assert(sizeof(tagAPPLOGGER_INFO_t) == 478, "tagAPPLOGGER_INFO_t is 478 bytes");
static_assert(offsetof(tagAPPLOGGER_INFO_t, logPath) == 0);
static_assert(offsetof(tagAPPLOGGER_INFO_t, appId) == 260);
static_assert(offsetof(tagAPPLOGGER_INFO_t, fieldSep) == 388);
static_assert(offsetof(tagAPPLOGGER_INFO_t, recordSep) == 391);
static_assert(offsetof(tagAPPLOGGER_INFO_t, getLevels) == 394);
static_assert(offsetof(tagAPPLOGGER_INFO_t, defaultLevels) == 402);
static_assert(offsetof(tagAPPLOGGER_INFO_t, maxSize) == 466);
static_assert(offsetof(tagAPPLOGGER_INFO_t, rotationMode) == 474);
static_assert(sizeof(void*) == 8, "records carry 64-bit pointers");

// alWrite results.
enum {
  APPLOGGER_WRITE_OK = 0,
  APPLOGGER_WRITE_FILTERED = 1,   // level not enabled; nothing written
  APPLOGGER_WRITE_FAILED = 2,     // format, memory, lock creation, open or write failure
  APPLOGGER_WRITE_NO_INFO = 3,    // info is null
  APPLOGGER_WRITE_LOCK_BUSY = 4,  // the file's lock stayed busy for 50 ms; record dropped
};

// alRotate results.
enum {
  APPLOGGER_ROTATE_DONE = 0,
  APPLOGGER_ROTATE_NOTHING = 1,
  APPLOGGER_ROTATE_FAILED = 2,
};

// alExtract results: 0 done (or stopped by the callback), 2 failure, 3 info null, 4 lock busy.
enum {
  APPLOGGER_EXTRACT_OK = 0,
  APPLOGGER_EXTRACT_FAILED = 2,
  APPLOGGER_EXTRACT_NO_INFO = 3,
  APPLOGGER_EXTRACT_LOCK_BUSY = 4,
};

// Called for each selected record (record separator removed; valid only during the call) with
// its 1-based line number in the file; returning 0 stops the extraction.
typedef int (*PFN_APPLOGGER_EXTRACT_CALLBACK)(const char* record, uint32_t lineNumber, uint64_t user);

// The level letter travels as an int (the letter's char value widened with its sign).
typedef int (*PFN_alWrite)(const char* file, int line, tagAPPLOGGER_INFO_t* info, const char* component,
                           const char* detail, unsigned code, int level, const char* message);
typedef int (*PFN_alRotate)(tagAPPLOGGER_INFO_t* info);
typedef int (*PFN_alExtract)(tagAPPLOGGER_INFO_t* info, const char* levels, int64_t from, int64_t to,
                             int* count, PFN_APPLOGGER_EXTRACT_CALLBACK callback, uint64_t user);

#define APPLOGGER_BUNDLE_NAME "qelbclLogger.plugin"

// Declarations of the logger plug-in's exports (callers bind them with the types above).
extern "C" {
__attribute__((visibility("default"))) int alWrite(const char* file, int line, tagAPPLOGGER_INFO_t* info,
                                                   const char* component, const char* detail, unsigned code,
                                                   int level, const char* message);
__attribute__((visibility("default"))) int alRotate(tagAPPLOGGER_INFO_t* info);
__attribute__((visibility("default"))) int alExtract(tagAPPLOGGER_INFO_t* info, const char* levels,
                                                     int64_t from, int64_t to, int* count,
                                                     PFN_APPLOGGER_EXTRACT_CALLBACK callback, uint64_t user);
}
