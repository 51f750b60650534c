#include "ListFileMerge.h"

#include <algorithm>
#include <map>

namespace velmora::mngprinterlistmodel {
namespace {

std::string recordKey(const CBasePrinterInfo& p) {
  std::string key;
  for (const std::string* field :
       {&p.DisplayName(), &p.ModelName(), &p.SerialNo(), &p.MacAddress(), &p.PortName(), &p.PortType(),
        &p.PortOption(), &p.TrackingName(), &p.SupportQoltService()}) {
    key += *field;
    key += '\0';
  }
  key += std::to_string(p.LocationId()) + '\0' + std::to_string(p.NicIndex()) + '\0';
  key += p.ExistTrackingName() ? '1' : '0';
  key += p.IsCalibrationAvailable() ? '1' : '0';
  return key;
}

// How often a record stands in the base, in this console's list and in the file now; the ids of
// this console's and of the file's records.
struct Counts {
  long base = 0;
  std::vector<uint32_t> mine;
  std::vector<uint32_t> onDisk;
};

// The number of copies a record has after both consoles' changes.
long mergedCount(const Counts& c) {
  const long m = static_cast<long>(c.mine.size());
  const long t = static_cast<long>(c.onDisk.size());
  const long b = c.base;
  if (t == b) return m;                       // only this console changed it
  if (m == b) return t;                       // only the other one did
  if (m > b && t > b) return std::max(m, t);  // both added it
  if (m < b && t < b) return std::min(m, t);  // both removed it
  return m + t - b;
}

}  // namespace

std::vector<std::string> fileRecordKeys(const CPrinterList& list) {
  std::vector<std::string> keys;
  for (const CBasePrinterInfo& p : list.GetPrinterInfoList()) keys.push_back(recordKey(p));
  return keys;
}

void takeInFileChanges(CPrinterList& mine, const std::vector<std::string>& base, const CPrinterList& onDisk) {
  std::map<std::string, Counts> records;
  for (const std::string& key : base) ++records[key].base;
  for (const CBasePrinterInfo& p : mine.GetPrinterInfoList())
    records[recordKey(p)].mine.push_back(p.PrinterId());
  for (const CBasePrinterInfo& p : onDisk.GetPrinterInfoList())
    records[recordKey(p)].onDisk.push_back(p.PrinterId());
  // Additions in the file's order, after this console's own records.
  std::vector<uint32_t> toAdd;
  for (const auto& [key, counts] : records) {
    const long have = static_cast<long>(counts.mine.size());
    const long want = mergedCount(counts);
    for (long i = want; i < have; ++i) mine.Delete(counts.mine[static_cast<size_t>(i)]);
    for (long i = have; i < want && static_cast<size_t>(i - have) < counts.onDisk.size(); ++i)
      toAdd.push_back(counts.onDisk[static_cast<size_t>(i - have)]);
  }
  std::sort(toAdd.begin(), toAdd.end());
  for (uint32_t id : toAdd) {
    CBasePrinterInfo record;
    if (onDisk.GetPrinterInfo(id, record)) mine.Add(record);
  }
}

}  // namespace velmora::mngprinterlistmodel
