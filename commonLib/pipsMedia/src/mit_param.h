#pragma once
// MIT item names and the mask bits that select them in ReadMitFile and WriteMitFile.

#include <cstddef>
#include <cstdint>

struct tagMitParam {
  const char* name;
  uint64_t bit;
};

class CMitParam {
 public:
  virtual ~CMitParam() = default;

  // Rows 1 to 62 are bits of mask word 0, rows 63 to 83 bits of word 1. The page delay and its
  // stand-in share a bit, as do the feed-adjustment block and the 20 line-feed items.
  static constexpr size_t kRowCount = 83;
  static constexpr size_t kWord0Rows = 62;
  static const tagMitParam ms_mitParamTable[kRowCount];

  // The bit of the first row whose name equals `name` ignoring ASCII case; 0 for none.
  static uint64_t GetParamID(const char* name);
};

// The 20 line-feed items, in table order (rows 34 to 53).
constexpr size_t kMitLineFeedFirstRow = 33;
constexpr size_t kMitLineFeedItems = 20;
