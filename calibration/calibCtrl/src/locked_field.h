#pragma once
// One field read or written under its record's mutex.

#include <mutex>

namespace velmora::calibctrl {

template <class Value>
Value lockedRead(std::mutex& mutex, const Value& field) {
  std::lock_guard<std::mutex> lock(mutex);
  return field;
}

template <class Value>
void lockedWrite(std::mutex& mutex, Value& field, const Value& value) {
  std::lock_guard<std::mutex> lock(mutex);
  field = value;
}

}  // namespace velmora::calibctrl
