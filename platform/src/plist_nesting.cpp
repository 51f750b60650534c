/*
 * Measures how deeply property list bytes nest without building a tree. XML is scanned once with a
 * counter that start tags raise and end tags lower, whatever their names. A binary list is walked
 * along its object references from the root with an explicit stack, so the check itself does not
 * recurse. The trailer is decoded first, because its sizes and offsets bound the reads that
 * follow.
 */
#include "plist_nesting.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace velmora::platform::detail {
namespace {

// compare throws when at is past the end, so at must be a position within text; a remainder
// shorter than prefix just compares unequal.
bool startsWith(std::string_view text, size_t at, std::string_view prefix) {
  return text.compare(at, prefix.size(), prefix) == 0;
}

// Position just past terminator, or npos.
size_t skipPast(std::string_view text, size_t from, std::string_view terminator) {
  size_t at = text.find(terminator, from);
  return at == std::string_view::npos ? at : at + terminator.size();
}

// End of a start tag: the next '>' outside quoted attribute values, or npos.
size_t tagEnd(std::string_view text, size_t from) {
  char quote = 0;
  for (size_t i = from; i < text.size(); ++i) {
    char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i;
    }
  }
  return std::string_view::npos;
}

// Does no bounds check: the caller ensures that at + width lies within bytes. A width above 8
// would shift the leading bytes out. Bytes 01 02 give 258.
uint64_t readBigEndian(std::string_view bytes, size_t at, unsigned width) {
  uint64_t value = 0;
  for (unsigned i = 0; i < width; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// The other methods rely on the ranges readTrailer checked, so it must have returned true before
// they are called.
struct BinaryLayout {
  std::string_view data;
  unsigned offsetSize = 0, refSize = 0;
  uint64_t objectCount = 0, root = 0, tableOffset = 0;

  bool readTrailer() {
    if (data.size() < 8 + 32) return false;
    size_t t = data.size() - 32;
    offsetSize = static_cast<unsigned char>(data[t + 6]);
    refSize = static_cast<unsigned char>(data[t + 7]);
    objectCount = readBigEndian(data, t + 8, 8);
    root = readBigEndian(data, t + 16, 8);
    tableOffset = readBigEndian(data, t + 24, 8);
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8) return false;
    // Limiting objectCount to the data size keeps the product below from overflowing and the
    // height table in binaryNestingWithin in proportion to the input.
    if (objectCount == 0 || objectCount > data.size() || root >= objectCount) return false;
    return tableOffset <= t && objectCount * offsetSize <= t - tableOffset;
  }

  // A string (keys too) with a NUL inside makes libplist's string getters fail an assertion and
  // end the process, so such a list is refused as damaged.
  bool stringFreeOfNul(uint64_t at, uint64_t units, unsigned unitSize) const {
    // Dividing avoids the overflow that multiplying a huge unit count could cause; at must not
    // exceed tableOffset, or the subtraction would wrap.
    if (units > (tableOffset - at) / unitSize) return false;
    for (uint64_t i = 0; i < units; ++i) {
      if (readBigEndian(data, at + i * unitSize, unitSize) == 0) return false;
    }
    return true;
  }

  // References held by one object (empty for scalars and strings); false when the object is
  // damaged.
  bool children(uint64_t object, std::vector<uint64_t>& out) const {
    out.clear();
    uint64_t at = readBigEndian(data, tableOffset + object * offsetSize, offsetSize);
    if (at >= tableOffset) return false;
    unsigned char marker = static_cast<unsigned char>(data[at]);
    unsigned kind = marker >> 4;
    // Arrays, sets and dictionaries hold references and the two string kinds need the NUL check;
    // the rest are leaves.
    if (kind != 0xA && kind != 0xC && kind != 0xD && kind != 0x5 && kind != 0x6) return true;
    uint64_t count = marker & 0x0F;
    uint64_t refs = at + 1;
    if (count == 0x0F) {  // the count follows as an integer object
      if (refs >= tableOffset) return false;
      unsigned char intMarker = static_cast<unsigned char>(data[refs]);
      // The low four bits are a power of two: marker 0x11 means a 2-byte count, so the contents
      // start 3 bytes further on.
      unsigned width = 1u << (intMarker & 0x0F);
      if ((intMarker >> 4) != 0x1 || width > 8 || refs + 1 + width > tableOffset) return false;
      count = readBigEndian(data, refs + 1, width);
      refs += 1 + width;
    }
    if (kind == 0x5 || kind == 0x6) return stringFreeOfNul(refs, count, kind == 0x6 ? 2 : 1);
    if (kind == 0xD) {
      // Checked before doubling, which could wrap a huge count to a small one.
      if (count > tableOffset) return false;
      count *= 2;  // keys, then values
    }
    if (count > (tableOffset - refs) / refSize) return false;
    out.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
      uint64_t child = readBigEndian(data, refs + i * refSize, refSize);
      // binaryNestingWithin indexes its height table with these numbers unchecked.
      if (child >= objectCount) return false;
      out.push_back(child);
    }
    return true;
  }
};

}  // namespace

bool xmlNestingWithin(std::string_view xml, unsigned maxDepth) {
  unsigned depth = 0;
  size_t at = 0;
  while ((at = xml.find('<', at)) != std::string_view::npos) {
    if (startsWith(xml, at, "<!--")) {
      at = skipPast(xml, at + 4, "-->");
    } else if (startsWith(xml, at, "<![CDATA[")) {
      at = skipPast(xml, at + 9, "]]>");
    } else if (startsWith(xml, at, "<?") || startsWith(xml, at, "<!")) {
      at = skipPast(xml, at + 2, ">");
    } else if (startsWith(xml, at, "</")) {
      if (depth > 0) --depth;
      at = skipPast(xml, at + 2, ">");
    } else {
      size_t end = tagEnd(xml, at + 1);
      if (end == std::string_view::npos) return true;  // unterminated: the parser refuses it
      // A self-closing element does not count as a level: an array holding only an empty dict tag
      // peaks at depth 1.
      if (xml[end - 1] != '/' && ++depth > maxDepth) return false;
      at = end + 1;
    }
    if (at == std::string_view::npos) return true;
  }
  return true;
}

bool binaryNestingWithin(std::string_view bin, unsigned maxDepth) {
  BinaryLayout layout{bin};
  if (!layout.readTrailer()) return false;
  // Longest reference chain from the root, by depth-first search with the height of finished
  // objects remembered; an object met again while still open is a cycle.
  constexpr uint32_t kUnseen = UINT32_MAX, kOpen = UINT32_MAX - 1;
  std::vector<uint32_t> height(layout.objectCount, kUnseen);
  struct Frame {
    uint64_t object;
    std::vector<uint64_t> children;
    size_t next = 0;
    uint32_t tallest = 0;
  };
  std::vector<Frame> path;
  // path holds the chain of open objects, so the root is at depth 1 and at most maxDepth objects
  // are open at once.
  auto open = [&](uint64_t object) {
    if (path.size() >= maxDepth) return false;
    Frame frame{object, {}};
    if (!layout.children(object, frame.children)) return false;
    height[object] = kOpen;
    path.push_back(std::move(frame));
    return true;
  };
  if (!open(layout.root)) return false;
  while (!path.empty()) {
    Frame& top = path.back();
    if (top.next == top.children.size()) {
      // An object without children has height 1; any other is one more than its tallest child.
      uint32_t h = top.tallest + 1;
      height[top.object] = h;
      path.pop_back();
      if (!path.empty() && h > path.back().tallest) path.back().tallest = h;
      continue;
    }
    // next moves on before open is called, since the push there may reallocate path and leave top
    // dangling.
    uint64_t child = top.children[top.next++];
    if (height[child] == kOpen) return false;
    if (height[child] != kUnseen) {
      // A finished child is not walked again, so shared objects cost little. With 3 objects open
      // and a child of height 2, the chain is 5 long.
      if (path.size() + height[child] > maxDepth) return false;
      if (height[child] > top.tallest) top.tallest = height[child];
      continue;
    }
    if (!open(child)) return false;
  }
  return true;
}

}  // namespace velmora::platform::detail
