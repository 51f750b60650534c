#pragma once
// The items of one record, in template order. It owns the items, not the bytes they point at.

#include <vector>

#include "data_item.h"

class CDataGroup {
 public:
  // Lays the templates over `buffer`: each item starts where the one before ends (the templates'
  // offsets are not consulted). The caller makes sure the sizes fit the buffer.
  bool Attach(unsigned char* buffer, const std::vector<tagItemTemplate>& templates);
  const CDataItem* get_item_by_index(int index) const;
  // The first item whose id equals `id` ignoring ASCII case.
  const CDataItem* GetItemById(const char* id) const;
  bool GetItemTemplates(std::vector<tagItemTemplate>* out) const;
  void clear() { items.clear(); }
  bool empty() const { return items.empty(); }
  const std::vector<CDataItem>& all() const { return items; }

 private:
  std::vector<CDataItem> items;
};
