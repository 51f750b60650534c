/*
 * Keeps printer records in a map ordered by id, where a stored record's own id equals its key.
 * Public operations take the optional lock through Guard, while LowestFreeId and Store expect it
 * to be held already. Single-record reads go through ReadPrinterInfo and single-field writes
 * through UpdatePrinterInfo, so lookup, locking and the log line for an absent id sit in one place
 * each. Work that involves two lists runs on a snapshot from GetPrinterInfoList. The duplicate
 * checks rewrite only their own bits in each record, so they can be repeated in any order.
 */
#include "PrinterList/PrinterList.h"

#include <strings.h>

#include <algorithm>
#include <new>
#include <utility>

#include "Logger/LogEntry.h"

#define PL_LOG_I(...) VELMORA_BARELOG(::velmora::logger::kInfo, 0, __VA_ARGS__)
#define PL_LOG_E(...) VELMORA_BARELOG(::velmora::logger::kError, 0, __VA_ARGS__)

// Holds the list's lock for one operation, when the list has one.
class CPrinterList::Guard {
 public:
  // The mutex is not recursive, so no operation may call another locking one while its guard is
  // alive. A list without a mutex makes the guard do nothing.
  explicit Guard(const CPrinterList& list) : m_pMutex(list.m_pMutex.get()) {
    if (m_pMutex) m_pMutex->lock();
  }
  ~Guard() {
    if (m_pMutex) m_pMutex->unlock();
  }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  std::mutex* m_pMutex;
};

CPrinterList::~CPrinterList() { TermLock(); }

// Call this before the list is shared between threads, because the pointer itself is not guarded.
// A second call keeps the existing mutex.
bool CPrinterList::InitLock() {
  if (m_pMutex) return true;
  m_pMutex.reset(new (std::nothrow) std::mutex);
  if (!m_pMutex) {
    PL_LOG_E("new pthread_mutex_t failed.");
    return false;
  }
  return true;
}

// No operation may be running in another thread, since this destroys the mutex that its guard
// would still have to unlock.
void CPrinterList::TermLock() { m_pMutex.reset(); }

uint32_t CPrinterList::LowestFreeId() const {
  // Ids are distinct and at least 1: when the largest equals the count they are exactly 1 to n
  // (a list filled in order, as a load does), and n + 1 is the lowest free one.
  if (m_printers.empty()) return 1;
  // Ids 1, 2, 3 give 4 without a search. The test of the first id matters because AddManual also
  // accepts 0: with ids 0 and 2 the largest equals the count, yet 1 is free. The last condition
  // keeps the sum from wrapping to 0.
  if (m_printers.begin()->first >= 1 && m_printers.rbegin()->first == m_printers.size() &&
      m_printers.size() < UINT32_MAX)
    return static_cast<uint32_t>(m_printers.size()) + 1;
  // Walks up from 1 until an id is missing: with 1, 2, 4 the lookup for 3 lands on 4, so 3 is
  // returned.
  uint32_t candidate = 1;
  for (auto found = m_printers.lower_bound(candidate); found != m_printers.end() && found->first == candidate;
       found = m_printers.lower_bound(candidate))
    ++candidate;
  return candidate;
}

// Choosing the id and storing the record happen under one lock, so two threads cannot be given the
// same id. The id is set before the copy is made, so the caller's record and the stored one agree.
bool CPrinterList::Add(CBasePrinterInfo& record) {
  Guard guard(*this);
  record.SetPrinterId(LowestFreeId());
  Store(CBasePrinterInfo(record));
  return true;
}

bool CPrinterList::Add(CBasePrinterInfo&& record) {
  Guard guard(*this);
  record.SetPrinterId(LowestFreeId());
  Store(std::move(record));
  return true;
}

void CPrinterList::Store(CBasePrinterInfo&& record) {
  // Taken before the move; the log lines below likewise read the stored record, because the
  // caller's strings may be gone by then.
  const uint32_t id = record.PrinterId();
  // The id is free, and most often past the last one (a list filled in order): no search.
  const CBasePrinterInfo& added = m_printers.emplace_hint(m_printers.end(), id, std::move(record))->second;
  PL_LOG_I("printer added. id = %u ", id);
  PL_LOG_I("  - %s ", added.DisplayName().c_str());
  PL_LOG_I("  - %s ", added.PortName().c_str());
  PL_LOG_I("  - %s ", added.MacAddress().c_str());
}

// A record whose id was never set is stored under 0, the default, and a second such record is
// refused.
bool CPrinterList::AddManual(const CBasePrinterInfo& record) {
  Guard guard(*this);
  if (m_printers.count(record.PrinterId())) {
    PL_LOG_I("already added. id=%u", record.PrinterId());
    PL_LOG_I(" name=%s, port=%s", record.DisplayName().c_str(), record.PortName().c_str());
    return false;
  }
  m_printers.emplace(record.PrinterId(), record);
  return true;
}

bool CPrinterList::ReadPrinterInfo(uint32_t id,
                                   const std::function<void(const CBasePrinterInfo&)>& read) const {
  Guard guard(*this);
  const auto found = m_printers.find(id);
  if (found == m_printers.end()) {
    PL_LOG_I("not exist. id=%u", id);
    return false;
  }
  // Runs with the lock held, so a reader that calls back into a locked list would block on its own
  // lock.
  read(found->second);
  return true;
}

bool CPrinterList::GetPrinterInfo(uint32_t id, CBasePrinterInfo& out) const {
  return ReadPrinterInfo(id, [&](const CBasePrinterInfo& record) { out = record; });
}

namespace {

// The getter returns a reference into the stored record, so the string is copied inside the
// reader, while the lock still protects it.
template <class Field>
bool copyField(const CPrinterList& list, uint32_t id, std::string& out, Field field) {
  return list.ReadPrinterInfo(id, [&](const CBasePrinterInfo& record) { out = (record.*field)(); });
}

}  // namespace

bool CPrinterList::GetPortName(uint32_t id, std::string& out) const {
  return copyField(*this, id, out, &CBasePrinterInfo::PortName);
}
bool CPrinterList::GetPortType(uint32_t id, std::string& out) const {
  return copyField(*this, id, out, &CBasePrinterInfo::PortType);
}
bool CPrinterList::GetPortOption(uint32_t id, std::string& out) const {
  return copyField(*this, id, out, &CBasePrinterInfo::PortOption);
}
bool CPrinterList::GetUniqueId(uint32_t id, std::string& out) const {
  return copyField(*this, id, out, &CBasePrinterInfo::MacAddress);
}

bool CPrinterList::SetPrinterInfo(uint32_t id, const CBasePrinterInfo& record) {
  Guard guard(*this);
  const auto found = m_printers.find(id);
  if (found == m_printers.end()) {
    PL_LOG_I("not exist. id=%u", record.PrinterId());
    PL_LOG_I(" name=%s, port=%s", record.DisplayName().c_str(), record.PortName().c_str());
    return false;
  }
  found->second = record;
  found->second.SetPrinterId(id);  // a stored record's id is its key
  return true;
}

bool CPrinterList::UpdatePrinterInfo(uint32_t id, const std::function<bool(CBasePrinterInfo&)>& change) {
  Guard guard(*this);
  const auto found = m_printers.find(id);
  if (found == m_printers.end()) {
    PL_LOG_I("not exist. id=%u", id);
    return false;
  }
  // The change works on a copy, so a callback that answers false, or throws after altering some
  // fields, leaves the stored record as it was.
  CBasePrinterInfo changed = found->second;
  if (!change(changed)) return false;
  // Puts the key back in case the callback replaced the whole record, id included.
  changed.SetPrinterId(id);
  found->second = std::move(changed);
  return true;
}

// Wraps a change that cannot refuse, so the setters built on it answer false only for an absent
// id.
bool CPrinterList::SetField(uint32_t id, const std::function<void(CBasePrinterInfo&)>& set) {
  return UpdatePrinterInfo(id, [&](CBasePrinterInfo& record) {
    set(record);
    return true;
  });
}

bool CPrinterList::SelectPrinter(uint32_t id, bool selected) {
  return SetField(id, [&](CBasePrinterInfo& r) { r.SetIsSelected(selected); });
}
bool CPrinterList::SetMismatch(uint32_t id, bool mismatch) {
  return SetField(id, [&](CBasePrinterInfo& r) { r.SetMismatch(mismatch); });
}
bool CPrinterList::SetTrackingName(uint32_t id, const std::string& name) {
  return SetField(id, [&](CBasePrinterInfo& r) { r.SetTrackingName(name); });
}
bool CPrinterList::SetExistTrackingName(uint32_t id, bool exists) {
  return SetField(id, [&](CBasePrinterInfo& r) { r.SetExistTrackingName(exists); });
}

// The freed id is the next one Add hands out if no lower one is free: after deleting 2 from 1, 2,
// 3 the next record becomes 2.
bool CPrinterList::Delete(uint32_t id) {
  Guard guard(*this);
  if (m_printers.erase(id) == 0) {
    PL_LOG_I("not exist. id=%u", id);
    return false;
  }
  return true;
}

size_t CPrinterList::GetListSize() const {
  Guard guard(*this);
  return m_printers.size();
}

std::vector<uint32_t> CPrinterList::GetPrinterIds() const {
  Guard guard(*this);
  std::vector<uint32_t> ids;
  ids.reserve(m_printers.size());
  for (const auto& entry : m_printers) ids.push_back(entry.first);
  return ids;
}

std::vector<uint32_t> CPrinterList::GetSelectedPrinterIds() const {
  Guard guard(*this);
  std::vector<uint32_t> ids;
  for (const auto& [id, record] : m_printers)
    if (record.IsSelected()) ids.push_back(id);
  return ids;
}

std::vector<uint32_t> CPrinterList::GetPrinterIdsWithSortDisplayName() const {
  std::vector<std::pair<uint32_t, std::string>> names;
  {
    // Only the names are copied under the lock; the sort runs without it and does not hold up
    // other threads. The result is a snapshot, so an id may be gone by the time it is used.
    Guard guard(*this);
    for (const auto& [id, record] : m_printers) names.emplace_back(id, record.DisplayName());
  }
  std::sort(names.begin(), names.end(),
            [](const auto& a, const auto& b) { return strcasecmp(a.second.c_str(), b.second.c_str()) < 0; });
  std::vector<uint32_t> ids;
  ids.reserve(names.size());
  for (const auto& entry : names) ids.push_back(entry.first);
  return ids;
}

std::vector<CBasePrinterInfo> CPrinterList::GetPrinterInfoList() const {
  Guard guard(*this);
  std::vector<CBasePrinterInfo> records;
  records.reserve(m_printers.size());
  for (const auto& entry : m_printers) records.push_back(entry.second);
  return records;
}

void CPrinterList::Copy(const CPrinterList& other) {
  if (&other == this) return;
  // A snapshot of the source under its own lock: never two lists' locks at once.
  std::vector<CBasePrinterInfo> records = other.GetPrinterInfoList();
  // Clearing and refilling share one lock, so no other thread sees the list empty or half filled.
  Guard guard(*this);
  m_printers.clear();
  for (CBasePrinterInfo& record : records) m_printers.emplace(record.PrinterId(), std::move(record));
}

void CPrinterList::MergePrinterList(const CPrinterList& other) {
  if (&other == this) return;
  // Each Add locks separately and fills gaps first: merging two records into ids 1 and 3 stores
  // them as 2 and 4.
  for (CBasePrinterInfo& record : other.GetPrinterInfoList()) Add(record);
}

void CPrinterList::Clear() {
  Guard guard(*this);
  m_printers.clear();
}

// Ids 2, 5, 9 become 1, 2, 3, because the records are added in ascending order to an empty local
// list, which needs no lock.
bool CPrinterList::RefreshPrinterId() {
  CPrinterList renumbered;
  for (uint32_t id : GetPrinterIds()) {
    CBasePrinterInfo record;
    // A record deleted since the ids were read is skipped.
    if (GetPrinterInfo(id, record)) renumbered.Add(record);
  }
  Copy(renumbered);
  return true;
}

int CPrinterList::ComparePrinter(const CBasePrinterInfo& a, const CBasePrinterInfo& b) {
  if (a.MacAddress().empty() || b.MacAddress().empty()) return 0;
  if (strcasecmp(a.MacAddress().c_str(), b.MacAddress().c_str()) != 0) return 0;
  // The numbers are the flag bits themselves: 5 is DUPLICATE_SAME_MAC together with
  // DUPLICATE_SAME_MAC_AND_PORT, 4 the former alone.
  return strcasecmp(a.PortName().c_str(), b.PortName().c_str()) == 0 ? 5 : 4;
}

// Records are changed in place and the id is not restored afterwards, so a change must leave it
// alone and must not call the list.
void CPrinterList::ForEachRecord(const std::function<void(CBasePrinterInfo&)>& change) {
  Guard guard(*this);
  for (auto& entry : m_printers) change(entry.second);
}

void CPrinterList::CheckDuplicatePrinters() {
  Guard guard(*this);
  for (auto& [id, record] : m_printers) {
    record.ClearDuplicationInfo(DUPLICATE_SAME_MAC_AND_PORT | DUPLICATE_SAME_MAC);
    // The maximum is enough because 5 contains the bit of 4. Of three records with one MAC address
    // and ports A, A, B, the first two get 5 and the third gets 4.
    int worst = 0;
    for (const auto& [otherId, other] : m_printers)
      if (otherId != id) worst = std::max(worst, ComparePrinter(record, other));
    record.AddDuplicationInfo(static_cast<uint32_t>(worst));
  }
}

bool CPrinterList::SetDuplicateNotSupportForApplication() {
  ForEachRecord([](CBasePrinterInfo& record) {
    record.ClearDuplicationInfo(DUPLICATE_NOT_FOR_APPLICATION);
    // A printer that was not reached is not marked for lacking the job log.
    const bool unreached = (record.DuplicationInfo() & DUPLICATE_NOT_REACHED) != 0;
    // Missing extended support marks a printer even when it was not reached.
    if (!record.IsExtendedQoltSupported() || (!unreached && !record.IsSupportJoblog()))
      record.AddDuplicationInfo(DUPLICATE_NOT_FOR_APPLICATION);
  });
  return true;
}

bool CPrinterList::SetDuplicateV4Driver() {
  ForEachRecord([](CBasePrinterInfo& record) {
    record.ClearDuplicationInfo(DUPLICATE_V4_DRIVER);
    if (record.IsV4DriverBlocked()) record.AddDuplicationInfo(DUPLICATE_V4_DRIVER);
  });
  return true;
}

// Availability starts as false in a new record, so a printer whose calibration state was never set
// is marked too.
bool CPrinterList::SetDuplicateNotSupportCalibration() {
  ForEachRecord([](CBasePrinterInfo& record) {
    record.ClearDuplicationInfo(DUPLICATE_NO_CALIBRATION);
    if (!record.IsCalibrationAvailable()) record.AddDuplicationInfo(DUPLICATE_NO_CALIBRATION);
  });
  return true;
}
