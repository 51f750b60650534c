#pragma once
// Saving a list file that other consoles of the user save too: their changes since this console
// last read or wrote the file are taken into its list before it is written.

#include <map>
#include <string>
#include <vector>

#include "PrinterList/PrinterList.h"

namespace velmora::mngprinterlistmodel {

// Each printer's records as the list file keeps them (everything the file holds of a record, the
// texts sorted), by the printer's MAC address in lower case.
using FileRecords = std::map<std::string, std::vector<std::string>>;

FileRecords fileRecords(const CPrinterList& list);

// Brings into `mine` what changed between `base` (the file's records as last read or written
// here) and `onDisk` (the file now), printer by printer (one MAC address, in any letter case): a
// printer this console left as it was takes the file's records, so that another console's
// addition, removal or change stays; one this console added, removed or changed keeps this
// console's records, as its save is the later one.
void takeInFileChanges(CPrinterList& mine, const FileRecords& base, const CPrinterList& onDisk);

}  // namespace velmora::mngprinterlistmodel
