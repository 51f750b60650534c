#pragma once
// Base utilities of the device communication library: strict number parsing, splitting, bounded
// copies, GUID and time texts, file and path helpers, own-bundle paths and named locks.
// Nothing here throws or keeps state; all of it is safe from any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "admbase/string_convert.h"

// Removes the last path component in place; true when the text became shorter.
bool PathRemoveFileSpec(char* path);

// Bounded printf: full length when it fitted, -1 when cut or on a format failure.
int snprintfMac(char* buffer, unsigned long size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Our own strlcpy (glibc 2.36 has none): copies at most size-1 bytes, always terminates when
// size is not 0, returns strlen(src).
size_t velmora_strlcpy(char* dst, const char* src, size_t size);

namespace admbase {

bool string10_to_uint32(const char* text, uint32_t* out);
bool string10_to_int32(const char* text, int32_t* out);
bool string10_to_uint64(const char* text, uint64_t* out);
bool string10_to_int64(const char* text, int64_t* out);
bool string16_to_uint32(const char* text, uint32_t* out);
bool string16_to_int32(const char* text, int32_t* out);
bool string16_to_uint64(const char* text, uint64_t* out);
bool string16_to_int64(const char* text, int64_t* out);

int widecharcpy(char* dst, size_t size, const char* src);
bool generateGUID(char* dst, size_t size);
char* getQoltLocalTimeString(char* buf, size_t size);

// File size in bytes; 0 for a null path, a file that cannot be examined, or a file of 4 GiB or
// more (refused with a log line rather than cut to its low 32 bits).
uint32_t getFileSize(const char* path);

bool pathExists(const char* path);
bool directoryExists(const char* path);
bool extractDirectory(char* path);
bool PathAppend(char* path, const char* component);  // path holds 1024 bytes

// Own-bundle paths: a file called name beside the plug-in that carries this code.
bool createFilePathFromModulePath(const char* name, char* out, size_t size);
bool getLibPath(const char* name, char* out, size_t size);

char* getTemporaryDirectoryPath(char* buf, size_t size);
char* getBundleId(char* buf, size_t size);
char* createMutexName(const char* folder, const char* name, char* out, size_t size);
char* create_standard_mutex_name(const char* name, char* out, size_t size);

// Named cross-process locks: 0 held, 1 timed out, 2 lock could not be made, 3 null argument.
int multi_thread_lock(const char* lockPath, void** handle, unsigned timeoutMs);
bool multi_thread_unlock(void* const& handle);

void* create_multi_thread_mutex(const char* name);
int delete_multi_thread_mutex(void*& mutex);
int multi_process_lock(const char* name, void** handle, unsigned timeoutMs);
bool multi_process_unlock(void* const& handle);

}  // namespace admbase
