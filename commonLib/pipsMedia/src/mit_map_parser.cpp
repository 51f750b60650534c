// The MIT map: one "param" element per item, its attributes the item's template.

#include "mit_map_parser.h"

#include <strings.h>

#include <string>

#include "admbase/admbase.h"
#include "media_codes.h"
#include "xmlpxdWrapper/xmlpxd_wrapper.h"

using namespace velmora::pipsmedia::codes;

namespace {

// Turns an XML map into item templates. The public read loads the document, selects its param
// elements and hands each to a helper that checks the attributes and builds one template. The word
// tables in this namespace translate attribute text into enum values, and a word outside them
// makes the whole read fail.
struct Word {
  const char* text;
  int value;
};

// The whole word must match, ignoring case: "LONG" finds "long" but not "long long". A null or
// unlisted word gives -1, which readParam tests as a negative number, so no table value may be
// negative.
template <size_t N>
int lookUp(const Word (&words)[N], const char* word) {
  if (!word) return -1;
  for (const Word& w : words) {
    if (strcasecmp(w.text, word) == 0) return w.value;
  }
  return -1;
}

constexpr Word kItemTypes[] = {{"integer", DATA_ITEM_INTEGER}, {"string", DATA_ITEM_STRING}};
constexpr Word kSignedness[] = {{"unsigned", ELEMENT_UNSIGNED}, {"signed", ELEMENT_SIGNED}};
constexpr Word kElementTypes[] = {{"char", ELEMENT_CHAR},
                                  {"short", ELEMENT_SHORT},
                                  {"long", ELEMENT_LONG},
                                  {"long long", ELEMENT_LONGLONG}};

}  // namespace

int CMitMapParser::GetDataItemType(const char* word) const { return lookUp(kItemTypes, word); }
int CMitMapParser::GetElementSigned(const char* word) const { return lookUp(kSignedness, word); }
int CMitMapParser::GetElementType(const char* word) const { return lookUp(kElementTypes, word); }

// Assigns out only after every check has passed, so a refused element leaves it untouched.
int CMitMapParser::readParam(const void* node, tagItemTemplate& out) const {
  std::string id, type, signedness, element, size, offset, encoding;
  if (GetAttributeValue(node, "id", id) != 0 || GetAttributeValue(node, "type", type) != 0 ||
      GetAttributeValue(node, "element_signed", signedness) != 0 ||
      GetAttributeValue(node, "element_type", element) != 0 || GetAttributeValue(node, "size", size) != 0 ||
      GetAttributeValue(node, "offset", offset) != 0) {
    return kInvalid;
  }
  uint32_t sizeValue = 0, offsetValue = 0;
  if (!admbase::string10_to_uint32(size.c_str(), &sizeValue) ||
      !admbase::string10_to_uint32(offset.c_str(), &offsetValue)) {
    return kInvalid;
  }
  const int itemType = GetDataItemType(type.c_str());
  // Only a string item must name an encoding; for an integer the attribute is not read and the
  // template gets an empty one. An unknown type is -1 here, passes this test and is refused below.
  if (itemType == DATA_ITEM_STRING &&
      (GetAttributeValue(node, "encoding", encoding) != 0 || encoding.empty())) {
    return kInvalid;
  }
  const int signedValue = GetElementSigned(signedness.c_str());
  const int elementType = GetElementType(element.c_str());
  if (id.empty() || itemType < 0 || signedValue < 0 || elementType < 0 || sizeValue == 0) return kInvalid;
  out = tagItemTemplate(id, static_cast<DataItemType>(itemType), sizeValue,
                        static_cast<ElementSigned>(signedValue), static_cast<ElementType>(elementType),
                        offsetValue, encoding);
  return kDone;
}

int CMitMapParser::GetDataFromFile(const char* path, std::vector<tagItemTemplate>& templates) const {
  if (!path || !m_pXml) return kParameterError;
  velmora::pipsmedia::ScopedDocument doc(m_pXml, path, velmora::pipsmedia::kMitMapBound);
  if (!doc.get()) return kNoDocument;
  velmora::pipsmedia::ScopedNodeList params(*this);
  if (GetNodes(doc.get(), "/mit/param", params.nodes, params.count) != 0) return kInvalid;
  // Checked before reserve, so an oversized count is refused before memory is set aside for it.
  if (!velmora::pipsmedia::withinItemBound(velmora::pipsmedia::kMitMapBound, path, params.count))
    return kInvalid;
  // If the third of five params is bad, the two already gathered are dropped with this vector.
  std::vector<tagItemTemplate> collected;
  collected.reserve(params.count);
  for (unsigned long i = 0; i < params.count; ++i) {
    tagItemTemplate t;
    if (int result = readParam(params.nodes[i], t); result != kDone) return result;
    collected.push_back(std::move(t));
  }
  templates = std::move(collected);
  return kDone;
}
