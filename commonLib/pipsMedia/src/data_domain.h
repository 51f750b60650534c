#pragma once
// A record with named items: an owned copy of the record's bytes with item templates laid over
// them. Items point into the buffer, so every allocate, dispose or copier drops them until the
// next Attach.

#include <vector>

#include "data_group.h"

class CDataDomain {
 public:
  CDataDomain() = default;
  CDataDomain(const CDataDomain& other);
  CDataDomain& operator=(const CDataDomain& other);
  virtual ~CDataDomain();

  // Copies the record's bytes to `dst`; with no buffer, true and nothing written.
  virtual bool write(unsigned char* dst, unsigned long dstLen) const;
  // A copy of `len` bytes with the templates laid over it.
  virtual bool Read(const unsigned char* src, unsigned long len,
                    const std::vector<tagItemTemplate>& templates);
  virtual bool GetIntegerValue(const char* id, INTEGER& value) const;
  virtual bool SetIntegerValue(const char* id, INTEGER value) const;
  virtual bool GetStringValue(const char* id, std::string& text) const;
  virtual bool SetStringValue(const char* id, const char* text, unsigned long* needed) const;
  // Exactly the item's `size` bytes; `dstLen` must hold them.
  virtual bool GetBinaryValue(const char* id, unsigned char* dst, unsigned long dstLen) const;
  virtual bool SetBinaryValue(const char* id, const unsigned char* src, unsigned long len);
  // A zero-filled buffer of `len` bytes, filled from `src` when it is not null.
  virtual bool allocate(const unsigned char* src, unsigned long len);
  virtual void dispose();
  // Refuses templates whose sizes add up to more than the record.
  virtual bool Attach(const std::vector<tagItemTemplate>& templates);
  // Becomes a copy of the other's bytes and templates; throws when that cannot be done.
  virtual void copier(const CDataDomain& other);
  // Equal sizes and bytes; the templates are not compared.
  virtual bool compare(const CDataDomain& other) const;

  unsigned char* GetData() const { return m_pData; }
  unsigned long GetSize() const { return m_size; }
  unsigned char* GetItemData(const char* id) const;
  bool GetItemSize(const char* id, unsigned long* size) const;
  bool GetItemOffset(const char* id, unsigned long* offset) const;
  bool operator==(const CDataDomain& other) const { return compare(other); }
  bool operator!=(const CDataDomain& other) const { return !compare(other); }

 protected:
  const CDataGroup& items() const { return m_group; }

 private:
  unsigned char* m_pData = nullptr;
  unsigned long m_size = 0;
  CDataGroup m_group;
};
