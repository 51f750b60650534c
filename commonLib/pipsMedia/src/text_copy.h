#pragma once
// Owned text copies of the records handed to callers.

#include <cstring>
#include <new>
#include <string>

namespace velmora::pipsmedia {

// A new[] copy (freed with delete[]); null when memory ran out.
inline char* newTextCopy(const std::string& text) {
  char* copy = new (std::nothrow) char[text.size() + 1]();
  if (copy) std::memcpy(copy, text.c_str(), text.size());
  return copy;
}

}  // namespace velmora::pipsmedia
