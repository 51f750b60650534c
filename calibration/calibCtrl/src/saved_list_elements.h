#pragma once
// The outermost "monitor" elements of a saved job list's text, found without building its
// document, so that a list of any length is read a bounded number of jobs at a time.

#include <cstddef>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::calibctrl {

using TextSpan = std::pair<size_t, size_t>;  // [first, last) of the text

// The spans of the outermost "monitor" elements below the root, in document order; false when
// the text is not one element with matching tags (the parser then has the last word on it).
// `stop` is asked once a megabyte: when it answers true the scan ends at once, with true and the
// spans found so far.
bool findMonitorElements(std::string_view text, std::vector<TextSpan>* spans,
                         const std::function<bool()>& stop = {});

}  // namespace velmora::calibctrl
