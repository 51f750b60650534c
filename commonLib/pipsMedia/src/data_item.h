#pragma once
// One typed item of a record: its template and a pointer to its first byte inside the owning
// domain's buffer (not owned). Every operation stays within the item's own `size` bytes.

#include <string>

#include "item_template.h"

class CDataItem : public tagItemTemplate {
 public:
  CDataItem() = default;
  CDataItem(const tagItemTemplate& t, unsigned char* bytes) : tagItemTemplate(t), data(bytes) {}
  CDataItem(const CDataItem&) = default;
  CDataItem& operator=(const CDataItem&) = default;
  void copier(const CDataItem& other) { *this = other; }

  // Integers: the first element of the field, into (from) the first bytes of the value. A field
  // shorter than its element gives (takes) only its own bytes.
  bool GetIntegerValue(INTEGER& value) const;
  bool SetIntegerValue(INTEGER value) const;
  // Texts: the field's bytes up to the first NUL or its end; a text stored takes its NUL too,
  // and `*needed` learns the size a text too long for the field would need.
  bool GetStringValue(std::string& text) const;
  bool SetStringValue(const char* text, unsigned long* needed) const;
  // Raw bytes: 1 to `size` bytes, the rest of the field zeroed.
  bool SetData(const unsigned char* src, unsigned long len) const;

  const tagItemTemplate& GetTemplate() const { return *this; }
  uint64_t GetSize() const { return size; }
  uint64_t GetOffset() const { return offset; }
  unsigned char* GetData() const { return data; }

 private:
  // How many bytes an integer read or write touches; 0 when the item is no integer.
  size_t integerBytes() const;

  unsigned char* data = nullptr;
};
