// parseParams with the plain reader left out: libxml2 reads every document. Tests and the fuzzer
// hold the two readings side by side.
#pragma once

#include "qoltwire/command_document.h"

namespace velmora::qoltwire::detail {

bool parseParamsWithLibxml2(std::string_view text, const std::vector<Namespace>& namespaces,
                            std::string& service, std::string& operation, ParamSink& sink, std::string* error,
                            const ParseLimits& limits);

}  // namespace velmora::qoltwire::detail
