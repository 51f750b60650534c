#pragma once
// The record of one MIT file: its items after the MIT map, the length-prefixed payloads that
// follow them, and the panel names per language.

#include <string>
#include <utility>
#include <vector>

#include "data_domain.h"

class CMitData : public CDataDomain {
 public:
  CMitData() = default;
  CMitData(const CMitData& other) = default;
  CMitData& operator=(const CMitData& other) = default;
  ~CMitData() override = default;

  // The payload of a length item: N (the item's value) bytes at the item's declared offset plus
  // its size. Get copies them and zeroes the rest of `dst`; Set replaces them with the first
  // min(N, srcLen) bytes of `src` followed by zeros. Both refuse a payload outside the record.
  bool GetBinaryItemData(const char* id, unsigned char* dst, unsigned long dstLen) const;
  bool SetBinaryItemData(const char* id, const unsigned char* src, unsigned long srcLen) const;
  // Every text item whose id begins with `prefix` (ignoring case), as (id, text), in record order.
  bool GetMediaNames(const std::string& prefix,
                     std::vector<std::pair<std::string, std::string>>* names) const;

 private:
  bool payloadOf(const char* id, const void* buffer, unsigned long bufferLen, bool limited, uint64_t* start,
                 uint64_t* length) const;
};
