// The record bytes and the items laid over them.

#include "data_domain.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

// While a base constructor runs, virtual calls stay in this class, so an override of copier,
// allocate or Attach in a derived class takes no part here.
CDataDomain::CDataDomain(const CDataDomain& other) { copier(other); }

CDataDomain& CDataDomain::operator=(const CDataDomain& other) {
  if (this != &other) copier(other);
  return *this;
}

// The items still point into the buffer at this moment, but destroying them does not touch the
// bytes.
CDataDomain::~CDataDomain() { std::free(m_pData); }

bool CDataDomain::write(unsigned char* dst, unsigned long dstLen) const {
  if (!m_pData) return true;
  if (!dst || dstLen < m_size) return false;
  std::memcpy(dst, m_pData, m_size);
  return true;
}

// When the copy succeeds but the templates do not fit, the result is false, yet the new bytes stay
// loaded with no items over them, so lookups by id fail.
bool CDataDomain::Read(const unsigned char* src, unsigned long len,
                       const std::vector<tagItemTemplate>& templates) {
  if (!src || len == 0 || templates.empty()) return false;
  return allocate(src, len) && Attach(templates);
}

bool CDataDomain::GetIntegerValue(const char* id, INTEGER& value) const {
  const CDataItem* item = m_group.GetItemById(id);
  return item && item->GetIntegerValue(value);
}

// Can be const although it changes the record: the item writes through its pointer into the
// buffer, and no member of the domain changes.
bool CDataDomain::SetIntegerValue(const char* id, INTEGER value) const {
  const CDataItem* item = m_group.GetItemById(id);
  return item && item->SetIntegerValue(value);
}

bool CDataDomain::GetStringValue(const char* id, std::string& text) const {
  const CDataItem* item = m_group.GetItemById(id);
  return item && item->GetStringValue(text);
}

bool CDataDomain::SetStringValue(const char* id, const char* text, unsigned long* needed) const {
  const CDataItem* item = m_group.GetItemById(id);
  return item && item->SetStringValue(text, needed);
}

// A larger `dst` keeps its bytes beyond the item's size, and an item of size 0 succeeds without
// copying anything.
bool CDataDomain::GetBinaryValue(const char* id, unsigned char* dst, unsigned long dstLen) const {
  const CDataItem* item = m_group.GetItemById(id);
  if (!item || !dst || !item->GetData() || dstLen < item->GetSize()) return false;
  std::memcpy(dst, item->GetData(), item->GetSize());
  return true;
}

bool CDataDomain::SetBinaryValue(const char* id, const unsigned char* src, unsigned long len) {
  const CDataItem* item = m_group.GetItemById(id);
  return item && item->SetData(src, len);
}

// The old buffer is freed before `src` is read, so `src` must not point into this domain's own
// bytes. A length of 0 succeeds and leaves the domain empty; a failed calloc leaves it empty as
// well, but returns false.
bool CDataDomain::allocate(const unsigned char* src, unsigned long len) {
  dispose();
  if (len == 0) return true;
  m_pData = static_cast<unsigned char*>(std::calloc(len, 1));
  if (!m_pData) return false;
  m_size = len;
  if (src) std::memcpy(m_pData, src, len);
  return true;
}

void CDataDomain::dispose() {
  // The items would point into the freed buffer.
  m_group.clear();
  std::free(m_pData);
  m_pData = nullptr;
  m_size = 0;
}

// The sum may equal the record size but not exceed it: in a record of 24 bytes, sizes 4, 10, 4 and
// 6 pass, while a last size of 7 makes 25 and is refused. The check comes before the group is
// touched, so a refusal keeps the current items. An empty list passes the loop and is refused by
// the group.
bool CDataDomain::Attach(const std::vector<tagItemTemplate>& templates) {
  uint64_t total = 0;
  for (const tagItemTemplate& t : templates) {
    // Summed in 64 bits with an overflow check, so no hostile size can wrap past the record.
    if (__builtin_add_overflow(total, t.size, &total) || total > m_size) return false;
  }
  return m_group.Attach(m_pData, templates);
}

void CDataDomain::copier(const CDataDomain& other) {
  if (!other.m_pData) return;
  std::vector<tagItemTemplate> templates;
  // These are the templates as attached, including sizes worked out at run time, so the copy needs
  // no second parse of its bytes.
  other.m_group.GetItemTemplates(&templates);
  // Copied from a scratch list first: `other` may be this very domain.
  std::vector<unsigned char> bytes(other.m_pData, other.m_pData + other.m_size);
  if (!allocate(bytes.data(), bytes.size()) || !Attach(templates)) throw std::runtime_error("ERROR");
}

bool CDataDomain::compare(const CDataDomain& other) const {
  if (m_size != other.m_size) return false;
  // An empty domain has a null buffer, which must not reach memcmp.
  return m_size == 0 || std::memcmp(m_pData, other.m_pData, m_size) == 0;
}

unsigned char* CDataDomain::GetItemData(const char* id) const {
  const CDataItem* item = m_group.GetItemById(id);
  return item ? item->GetData() : nullptr;
}

bool CDataDomain::GetItemSize(const char* id, unsigned long* size) const {
  const CDataItem* item = m_group.GetItemById(id);
  if (!item || !size) return false;
  *size = item->GetSize();
  return true;
}

// Gives the offset written in the template, which need not be where the item lies; GetItemData
// returns the real place.
bool CDataDomain::GetItemOffset(const char* id, unsigned long* offset) const {
  const CDataItem* item = m_group.GetItemById(id);
  if (!item || !offset) return false;
  *offset = item->GetOffset();
  return true;
}
