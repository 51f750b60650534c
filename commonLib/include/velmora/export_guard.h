#pragma once
// The exception border of every plug-in export: nothing thrown inside an export leaves the plug-in.
// An export runs its body through guardExport with the results it maps failures to:
//
//   return velmora::guardExport(PIPS_ERR_NO_MEMORY, PIPS_ERR_GENERAL, [&] { ...; return 0u; });
//
// An allocation failure gives the first result, any other exception the second. onFailure, when
// given, is told which it was first (to log a line, or to set an error out-value); it must not
// throw. An export without a result uses guardExport(body[, onFailure]).

#include <new>
#include <type_traits>

namespace velmora {

enum class ExportFailure { NoMemory, Other };

struct IgnoreExportFailure {
  void operator()(ExportFailure) const noexcept {}
};

// The result type is the body's; the two failure results are taken as that type.
template <class Body, class OnFailure = IgnoreExportFailure, class Result = std::invoke_result_t<Body&>>
Result guardExport(std::type_identity_t<Result> noMemory, std::type_identity_t<Result> other, Body&& body,
                   OnFailure&& onFailure = {}) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    onFailure(ExportFailure::NoMemory);
    return noMemory;
  } catch (...) {
    onFailure(ExportFailure::Other);
    return other;
  }
}

template <class Body, class OnFailure = IgnoreExportFailure>
void guardExport(Body&& body, OnFailure&& onFailure = {}) noexcept {
  try {
    body();
  } catch (const std::bad_alloc&) {
    onFailure(ExportFailure::NoMemory);
  } catch (...) {
    onFailure(ExportFailure::Other);
  }
}

}  // namespace velmora
