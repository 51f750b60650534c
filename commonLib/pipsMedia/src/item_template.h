#pragma once
// One field of a binary record whose layout is described at run time (the MIT file after its map,
// the calibration-target answer): its name, kind, width and integer element.

#include <cstddef>
#include <cstdint>
#include <string>

enum DataItemType : int32_t { DATA_ITEM_INTEGER = 0, DATA_ITEM_STRING = 1, DATA_ITEM_UNKNOWN = -1 };
// Carried with the item; it changes no reading or writing.
enum ElementSigned : int32_t { ELEMENT_SIGNED = 0, ELEMENT_UNSIGNED = 1, ELEMENT_SIGNED_UNKNOWN = -1 };
enum ElementType : int32_t {
  ELEMENT_CHAR = 0,      // 1 byte
  ELEMENT_SHORT = 1,     // 2 bytes
  ELEMENT_LONG = 2,      // 4 bytes
  ELEMENT_LONGLONG = 3,  // 8 bytes
  ELEMENT_TYPE_UNKNOWN = -1
};

// Carries one integer of an item in its first 1, 2, 4 or 8 bytes, in the host's byte order
// (little-endian): no byte swapping and no sign extension anywhere.
using INTEGER = uint64_t;
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "item values are little-endian");

struct tagItemTemplate {
  tagItemTemplate() = default;
  tagItemTemplate(std::string id_, DataItemType type_, uint64_t size_, ElementSigned signed_,
                  ElementType elementType_, uint64_t offset_, std::string encoding_)
      : id(std::move(id_)),
        type(type_),
        size(size_),
        element_signed(signed_),
        element_type(elementType_),
        offset(offset_),
        encoding(std::move(encoding_)) {}

  std::string id;  // looked up ignoring ASCII case
  DataItemType type = DATA_ITEM_UNKNOWN;
  uint64_t size = 0;  // bytes the item occupies
  ElementSigned element_signed = ELEMENT_SIGNED_UNKNOWN;
  ElementType element_type = ELEMENT_TYPE_UNKNOWN;
  uint64_t offset = 0;   // as declared by the source; items are not placed by it
  std::string encoding;  // stored only: texts are the caller's UTF-8 bytes
};

// Bytes of an integer element: 1, 2, 4 or 8; 0 for an unknown element type.
inline size_t elementWidth(ElementType type) {
  switch (type) {
    case ELEMENT_CHAR: return 1;
    case ELEMENT_SHORT: return 2;
    case ELEMENT_LONG: return 4;
    case ELEMENT_LONGLONG: return 8;
    default: return 0;
  }
}
