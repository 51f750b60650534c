#pragma once
// Binding tables: one per plug-in, in <records header>_binding.h beside its records header, with a
// pointer for every export its callers bind by name. velmora::platform::Bundle::bindAll binds a table all or
// none. A table is made from the plug-in's list of export names (the records header declares them):
//
//   #define VELMORA_PRINT_STATUS_EXPORTS(X) X(PPGetStatusInfo) X(PPReleaseStatusInfo) ...
//   namespace velmora {
//   VELMORA_BINDING_TABLE(PrintStatusBinding, VELMORA_PRINT_STATUS_EXPORTS);
//   }
//
// gives velmora::PrintStatusBinding with a member PPGetStatusInfo (a pointer to that export's type)
// per name, null until bound, and forEachExport(visit) calling visit(member, "name") for each.

#include <type_traits>

#define VELMORA_BINDING_MEMBER(name) std::add_pointer_t<decltype(::name)> name = nullptr;
#define VELMORA_BINDING_VISIT(name) visit(name, #name);
#define VELMORA_BINDING_TABLE(Table, EXPORTS) \
  struct Table {                              \
    EXPORTS(VELMORA_BINDING_MEMBER)           \
    template <class Visit>                    \
    void forEachExport(Visit&& visit) {       \
      EXPORTS(VELMORA_BINDING_VISIT)          \
    }                                         \
  }
