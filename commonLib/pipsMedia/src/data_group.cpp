// Placing and finding the items of a record.

#include "data_group.h"

#include <strings.h>

bool CDataGroup::Attach(unsigned char* buffer, const std::vector<tagItemTemplate>& templates) {
  // Refusing before the clear leaves the previous items in place.
  if (!buffer || templates.empty()) return false;
  items.clear();
  items.reserve(templates.size());
  uint64_t position = 0;
  for (const tagItemTemplate& t : templates) {
    // The start is the sum of the sizes before it: sizes 4, 10, 4 and 6 give starts 0, 4, 14 and
    // 18.
    items.emplace_back(t, buffer + position);
    position += t.size;
  }
  return true;
}

const CDataItem* CDataGroup::get_item_by_index(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= items.size()) return nullptr;
  return &items[static_cast<size_t>(index)];
}

// The pointer leads into the vector, so the next Attach or clear makes it invalid.
const CDataItem* CDataGroup::GetItemById(const char* id) const {
  if (!id) return nullptr;
  for (const CDataItem& item : items) {
    if (strcasecmp(item.id.c_str(), id) == 0) return &item;
  }
  return nullptr;
}

bool CDataGroup::GetItemTemplates(std::vector<tagItemTemplate>* out) const {
  if (!out) return false;
  std::vector<tagItemTemplate> copies;
  copies.reserve(items.size());
  // Keeps the template part alone; the pointer into the buffer is left behind.
  for (const CDataItem& item : items) copies.push_back(item.GetTemplate());
  *out = std::move(copies);
  return true;
}
