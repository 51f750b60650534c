#pragma once
// An id-keyed collection of printer records with the console's id allocation, renumbering,
// merging, selection and duplicate flags. Records travel by value: every read hands out a copy
// and every write copies the caller's record in. A list made with InitLock takes its lock for
// each operation (never across two), so it may be used from any thread; a list without one is
// used by one thread at a time.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "PrinterList/BasePrinterInfo.h"

class CPrinterList {
 public:
  CPrinterList() = default;
  virtual ~CPrinterList();
  CPrinterList(const CPrinterList&) = delete;
  CPrinterList& operator=(const CPrinterList&) = delete;

  virtual bool InitLock();
  virtual void TermLock();

  // Stores a copy under the lowest free id from 1 and writes that id into the caller's record.
  bool Add(CBasePrinterInfo& record);
  // The same, taking the record over (a reader's record it no longer needs).
  bool Add(CBasePrinterInfo&& record);
  // Stores a copy under the record's own id; false when that id is taken.
  bool AddManual(const CBasePrinterInfo& record);
  // False for an absent id (out is left as it was).
  bool GetPrinterInfo(uint32_t id, CBasePrinterInfo& out) const;
  // Reads the stored record in place, under the list's lock, without a copy; false for an absent
  // id. The reader must not call the list again.
  bool ReadPrinterInfo(uint32_t id, const std::function<void(const CBasePrinterInfo&)>& read) const;
  bool GetPortName(uint32_t id, std::string& out) const;
  bool GetPortType(uint32_t id, std::string& out) const;
  bool GetPortOption(uint32_t id, std::string& out) const;
  bool GetUniqueId(uint32_t id, std::string& out) const;  // the MAC address
  // Overwrites every field of the stored record; false for an absent id.
  bool SetPrinterInfo(uint32_t id, const CBasePrinterInfo& record);
  // Runs change on the stored record under the list's lock, so that a check and a write of one
  // record are one step; false for an absent id or when change answers false.
  bool UpdatePrinterInfo(uint32_t id, const std::function<bool(CBasePrinterInfo&)>& change);
  bool SelectPrinter(uint32_t id, bool selected);
  bool SetMismatch(uint32_t id, bool mismatch);
  bool SetTrackingName(uint32_t id, const std::string& name);
  bool SetExistTrackingName(uint32_t id, bool exists);
  bool Delete(uint32_t id);

  size_t GetListSize() const;
  std::vector<uint32_t> GetPrinterIds() const;
  std::vector<uint32_t> GetSelectedPrinterIds() const;
  // Ordered by display name, compared with strcasecmp; equal names in any order.
  std::vector<uint32_t> GetPrinterIdsWithSortDisplayName() const;
  std::vector<CBasePrinterInfo> GetPrinterInfoList() const;

  // Replaces every record by a copy of other's, ids kept.
  void Copy(const CPrinterList& other);
  // Adds a copy of each of other's records, in other's id order, under the lowest free id.
  void MergePrinterList(const CPrinterList& other);
  void Clear();
  // Renumbers the records 1 to n in their id order.
  bool RefreshPrinterId();

  // 0 when either MAC address is empty or they differ ignoring case; else 4, plus 1 when the
  // port names are equal ignoring case.
  static int ComparePrinter(const CBasePrinterInfo& a, const CBasePrinterInfo& b);
  void CheckDuplicatePrinters();
  bool SetDuplicateNotSupportForApplication();
  bool SetDuplicateV4Driver();
  bool SetDuplicateNotSupportCalibration();

 private:
  class Guard;
  // The lowest id from 1 that no record has.
  uint32_t LowestFreeId() const;
  // Stores the record under its id (free, the lock held) and logs the addition.
  void Store(CBasePrinterInfo&& record);
  // Runs change on every record under one lock.
  void ForEachRecord(const std::function<void(CBasePrinterInfo&)>& change);
  bool SetField(uint32_t id, const std::function<void(CBasePrinterInfo&)>& set);

  std::map<uint32_t, CBasePrinterInfo> m_printers;
  std::unique_ptr<std::mutex> m_pMutex;
};
