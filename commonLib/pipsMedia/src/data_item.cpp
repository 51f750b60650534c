// Reading and writing one item inside its record.

#include "data_item.h"

#include <algorithm>
#include <cstring>

// An element wider than its field is cut to the field's size, which keeps the copy from running
// into the next item.
size_t CDataItem::integerBytes() const {
  if (type != DATA_ITEM_INTEGER || !data) return 0;
  return std::min<uint64_t>(elementWidth(element_type), size);
}

bool CDataItem::GetIntegerValue(INTEGER& value) const {
  if (type != DATA_ITEM_INTEGER || !data || elementWidth(element_type) == 0) return false;
  // Bytes of `value` past the copied ones keep what the caller had there. The bytes are taken in
  // memory order, with no swapping.
  std::memcpy(&value, data, integerBytes());
  return true;
}

bool CDataItem::SetIntegerValue(INTEGER value) const {
  if (type != DATA_ITEM_INTEGER || !data || elementWidth(element_type) == 0) return false;
  std::memcpy(data, &value, integerBytes());
  return true;
}

bool CDataItem::GetStringValue(std::string& text) const {
  if (type != DATA_ITEM_STRING || !data) return false;
  const char* bytes = reinterpret_cast<const char*>(data);
  text.assign(bytes, strnlen(bytes, size));
  return true;
}

bool CDataItem::SetStringValue(const char* text, unsigned long* needed) const {
  if (!text || type != DATA_ITEM_STRING || !data) return false;
  // Counts the NUL as well: "ABCD" needs 5 bytes, so a field of 4 refuses it and reports 5.
  const size_t n = std::strlen(text) + 1;
  if (n > size) {
    if (needed) *needed = n;
    return false;
  }
  // Clears the whole field first, so no tail of a longer old text remains. `text` must therefore
  // not lie inside this field.
  std::memset(data, 0, size);
  std::memcpy(data, text, n);
  return true;
}

// An item of size 0 refuses every call, since `len` must be at least 1 and at most the size.
bool CDataItem::SetData(const unsigned char* src, unsigned long len) const {
  if (!src || !data || len == 0 || len > size) return false;
  std::memset(data, 0, size);
  std::memcpy(data, src, len);
  return true;
}
