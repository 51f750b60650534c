#pragma once
// Nesting bound for property list bytes, checked before libplist sees them: its free and
// serialise routines recurse once per level, so a hostile file nested deeply enough would
// overflow the stack.

#include <string_view>

namespace velmora::platform::detail {

constexpr unsigned kMaxPlistNesting = 256;

// True when no chain of nested elements (XML) or container references (binary) is longer than
// maxDepth. Binary lists with reference cycles, a damaged trailer or a string holding a NUL fail
// the check.
bool xmlNestingWithin(std::string_view xml, unsigned maxDepth);
bool binaryNestingWithin(std::string_view bin, unsigned maxDepth);

}  // namespace velmora::platform::detail
