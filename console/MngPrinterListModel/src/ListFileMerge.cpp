#include "ListFileMerge.h"

#include <algorithm>
#include <cctype>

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

// The printer a record stands for: MAC addresses are compared without regard to case.
std::string printerKey(const CBasePrinterInfo& p) {
  std::string mac = p.MacAddress();
  std::transform(mac.begin(), mac.end(), mac.begin(), [](unsigned char c) { return std::tolower(c); });
  return mac;
}

// One printer's records in a list: their ids in ascending order and their keys, sorted.
struct Records {
  std::vector<uint32_t> ids;
  std::vector<std::string> keys;
};

std::map<std::string, Records> recordsByPrinter(const CPrinterList& list) {
  std::map<std::string, Records> printers;
  for (const CBasePrinterInfo& p : list.GetPrinterInfoList()) {
    Records& records = printers[printerKey(p)];
    records.ids.push_back(p.PrinterId());
    records.keys.push_back(recordKey(p));
  }
  for (auto& [printer, records] : printers) std::sort(records.keys.begin(), records.keys.end());
  return printers;
}

// What the file keeps of a record; the rest (id, selection, marks, remembered media) stays this
// console's.
void takeFileFields(CBasePrinterInfo& into, const CBasePrinterInfo& from) {
  into.SetDisplayName(from.DisplayName());
  into.SetModelName(from.ModelName());
  into.SetSerialNo(from.SerialNo());
  into.SetMacAddress(from.MacAddress());
  into.SetPortName(from.PortName());
  into.SetPortType(from.PortType());
  into.SetPortOption(from.PortOption());
  into.SetLocationId(from.LocationId());
  into.SetNicIndex(from.NicIndex());
  into.SetTrackingName(from.TrackingName());
  into.SetExistTrackingName(from.ExistTrackingName());
  into.SetSupportQoltService(from.SupportQoltService());
  into.SetCalibrationAvailable(from.IsCalibrationAvailable());
}

// Makes this console's records of one printer the file's, in place where both have one; the
// file's records this console lacks are appended to toAdd.
void takePrinterFromFile(CPrinterList& mine, const Records& own, const CPrinterList& onDisk,
                         const Records& file, std::vector<uint32_t>& toAdd) {
  const size_t common = std::min(own.ids.size(), file.ids.size());
  for (size_t i = 0; i < common; ++i) {
    CBasePrinterInfo record;
    if (!onDisk.GetPrinterInfo(file.ids[i], record)) continue;
    mine.UpdatePrinterInfo(own.ids[i], [&](CBasePrinterInfo& kept) {
      takeFileFields(kept, record);
      return true;
    });
  }
  for (size_t i = common; i < own.ids.size(); ++i) mine.Delete(own.ids[i]);
  toAdd.insert(toAdd.end(), file.ids.begin() + static_cast<std::ptrdiff_t>(common), file.ids.end());
}

}  // namespace

FileRecords fileRecords(const CPrinterList& list) {
  FileRecords records;
  for (auto& [printer, kept] : recordsByPrinter(list)) records[printer] = std::move(kept.keys);
  return records;
}

void takeInFileChanges(CPrinterList& mine, const FileRecords& base, const CPrinterList& onDisk) {
  const std::map<std::string, Records> own = recordsByPrinter(mine);
  const std::map<std::string, Records> file = recordsByPrinter(onDisk);
  static const Records kNone;
  const auto of = [](const std::map<std::string, Records>& printers,
                     const std::string& printer) -> const Records& {
    const auto found = printers.find(printer);
    return found == printers.end() ? kNone : found->second;
  };
  std::vector<std::string> printers;
  for (const auto* side : {&own, &file})
    for (const auto& entry : *side) printers.push_back(entry.first);
  std::sort(printers.begin(), printers.end());
  printers.erase(std::unique(printers.begin(), printers.end()), printers.end());
  std::vector<uint32_t> toAdd;
  for (const std::string& printer : printers) {
    const Records& ours = of(own, printer);
    const Records& theirs = of(file, printer);
    const auto was = base.find(printer);
    const std::vector<std::string>& before = was == base.end() ? kNone.keys : was->second;
    // This console changed, added or removed the printer: its save is the later one.
    if (ours.keys != before || theirs.keys == ours.keys) continue;
    takePrinterFromFile(mine, ours, onDisk, theirs, toAdd);
  }
  // Additions in the file's order, after this console's own records.
  std::sort(toAdd.begin(), toAdd.end());
  for (uint32_t id : toAdd) {
    CBasePrinterInfo record;
    if (onDisk.GetPrinterInfo(id, record)) mine.Add(record);
  }
}

}  // namespace velmora::mngprinterlistmodel
