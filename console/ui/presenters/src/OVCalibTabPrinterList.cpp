/*
 * Reads the printers for the calibration tab from the list model's current printer list. The list
 * is fetched anew on each call and nothing is kept between calls, so a replaced list is seen the
 * next time; having no list gives an empty result or false.
 */
#include "console/presenters/OVCalibTabPrinterList.h"

#include "MngPrinterListModel/MngPrinterListModel.h"
#include "PrinterList/PrinterList.h"

namespace velmora::console {

std::vector<uint32_t> OVCalibTabPrinterList::GetPrinterIdsWithSortDisplayName() const {
  const CPrinterList* list = mListModel.GetCurrentPrinterList();
  return list ? list->GetPrinterIdsWithSortDisplayName() : std::vector<uint32_t>{};
}

std::vector<uint32_t> OVCalibTabPrinterList::GetPrinterIds() const {
  const CPrinterList* list = mListModel.GetCurrentPrinterList();
  return list ? list->GetPrinterIds() : std::vector<uint32_t>{};
}

bool OVCalibTabPrinterList::GetPrinterInfo(uint32_t printerId, CalibTabPrinter& printer) const {
  const CPrinterList* list = mListModel.GetCurrentPrinterList();
  CBasePrinterInfo record;
  // On failure the caller's printer is left untouched: fields are copied only after the whole
  // record has been read.
  if (!list || !list->GetPrinterInfo(printerId, record)) return false;
  printer.printerId = printerId;
  printer.portName = record.PortName();
  printer.portType = record.PortType();
  printer.portOption = record.PortOption();
  printer.locationId = record.LocationId();
  printer.nicIndex = record.NicIndex();
  printer.calibrationAvailable = record.IsCalibrationAvailable();
  printer.lastSelectedMedia = record.LastSelectedMedia();
  printer.macAddress = record.MacAddress();
  return true;
}

}  // namespace velmora::console
