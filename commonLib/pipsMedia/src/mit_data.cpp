// Length-prefixed payloads and panel names of an MIT record.

#include "mit_data.h"

#include <strings.h>

#include <cstring>

#include "comlog/comlog.h"

// The payload of a length item inside the record, for a buffer of `bufferLen` bytes; with
// `limited` the payload must fit that buffer. Logs what it refuses.
bool CMitData::payloadOf(const char* id, const void* buffer, unsigned long bufferLen, bool limited,
                         uint64_t* start, uint64_t* length) const {
  if (!buffer || !id || bufferLen == 0) {
    COMLOG_E(0, "invalid parameter.");
    return false;
  }
  if (!GetData()) {
    COMLOG_E(0, "m_pData is NULL.");
    return false;
  }
  const CDataItem* item = items().GetItemById(id);
  if (!item) {
    COMLOG_E(0, "CDataGroup::GetItemById() failed. [%s]", id);
    return false;
  }
  INTEGER value = 0;
  if (!item->GetIntegerValue(value)) {
    COMLOG_E(0, "CDataItem::GetIntegerValue() failed. [%s]", id);
    return false;
  }
  *length = value & 0xFFFFFFFFu;
  // Only GetBinaryItemData sets limited, as its buffer must hold the whole payload.
  // SetBinaryItemData accepts a source of another length and adjusts the copy itself.
  if (limited && bufferLen < *length) {
    COMLOG_E(0, "srcSize is larger than destSize. srcSize[%u], destSize[%u]", static_cast<unsigned>(*length),
             static_cast<unsigned>(bufferLen));
    return false;
  }
  // 64-bit bounds with overflow checks: a hostile length or offset cannot wrap past the record.
  uint64_t end = 0;
  // The payload begins right behind its length item. An item of size 4 at offset 100 with the
  // value 20 gives start 104 and end 124, which is accepted when the record has at least 124
  // bytes.
  if (__builtin_add_overflow(item->GetOffset(), item->GetSize(), start) ||
      __builtin_add_overflow(*start, *length, &end) || end > GetSize()) {
    COMLOG_E(0, "size of data is invalid. offset[%u], dataSize[%u], m_size[%u]",
             static_cast<unsigned>(*start), static_cast<unsigned>(*length), static_cast<unsigned>(GetSize()));
    return false;
  }
  return true;
}

bool CMitData::GetBinaryItemData(const char* id, unsigned char* dst, unsigned long dstLen) const {
  uint64_t start = 0, length = 0;
  if (!payloadOf(id, dst, dstLen, true, &start, &length)) return false;
  // Clearing comes after the checks, so a refused call leaves dst untouched, and a 4-byte payload
  // in a 10-byte buffer is followed by six zeros.
  std::memset(dst, 0, dstLen);
  std::memcpy(dst, GetData() + start, length);
  return true;
}

bool CMitData::SetBinaryItemData(const char* id, const unsigned char* src, unsigned long srcLen) const {
  uint64_t start = 0, length = 0;
  if (!payloadOf(id, src, srcLen, false, &start, &length)) return false;
  // Although the method is const, this points into the record's own bytes, so the new payload is
  // what a later GetBinaryItemData returns.
  unsigned char* payload = GetData() + start;
  // With a length of 8, a 5-byte source is copied and followed by three zeros, while a 12-byte
  // source loses its last four bytes. The length item keeps its value.
  const uint64_t copied = length < srcLen ? length : srcLen;
  std::memcpy(payload, src, copied);
  std::memset(payload + copied, 0, length - copied);
  return true;
}

bool CMitData::GetMediaNames(const std::string& prefix,
                             std::vector<std::pair<std::string, std::string>>* names) const {
  if (!names) {
    COMLOG_E(0, "invalid param.");
    return false;
  }
  for (const CDataItem& item : items().all()) {
    // An empty prefix compares no characters, so it matches each item.
    if (strncasecmp(item.id.c_str(), prefix.c_str(), prefix.size()) != 0) continue;
    std::string text;
    if (!item.GetStringValue(text)) {
      COMLOG_E(0, "failed to get media name.");
      return false;
    }
    // Names are appended without clearing the vector first, and those found before a failure stay
    // in it.
    names->emplace_back(item.id, std::move(text));
  }
  return true;
}
