#pragma once
// Saving a list file that other consoles of the user save too: their changes since this console
// last read or wrote the file are taken into its list before it is written.

#include <string>
#include <vector>

#include "PrinterList/PrinterList.h"

namespace velmora::mngprinterlistmodel {

// One text per record of everything the list file keeps of it, in ascending id.
std::vector<std::string> fileRecordKeys(const CPrinterList& list);

// Brings into `mine` what changed between `base` (the file's records as last read or written
// here) and `onDisk` (the file now): records another console added are added, records it removed
// are removed, unless this console made the same change or changed that record itself.
void takeInFileChanges(CPrinterList& mine, const std::vector<std::string>& base, const CPrinterList& onDisk);

}  // namespace velmora::mngprinterlistmodel
