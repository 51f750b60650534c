#pragma once
// The one set-up of libxml2 in a module of ours, before its first other call into the library.
// libxml2 frees its process-wide state (encoding handlers, dictionaries, globals) in a destructor
// of its own as the process ends, but only while its memory functions are the C library's: an
// application's workers may still parse then, as it quits while they wait for printers. Memory
// functions of ours that call the C library's keep that state to the end, and what was allocated
// before them stays compatible.

#include <libxml/parser.h>
#include <libxml/xmlmemory.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace velmora::xmlsupport {

inline void keptFree(void* memory) { std::free(memory); }
inline void* keptMalloc(size_t size) { return std::malloc(size); }
inline void* keptRealloc(void* memory, size_t size) { return std::realloc(memory, size); }
inline char* keptStrdup(const char* text) { return strdup(text); }

// Once per module; later calls do nothing.
inline void setUp() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlMemSetup(&keptFree, &keptMalloc, &keptRealloc, &keptStrdup);
    xmlInitParser();
  });
}

}  // namespace velmora::xmlsupport
