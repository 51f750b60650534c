#pragma once
// Reads the maintenance GetCapability answer: the test-print capabilities, the mismatch modes and
// how the printer answers the end of a test-print job.

#include <string>

#include "maintenance_common.h"

class CMaintenanceCapabilityFilter : public CResponseFilter {
 public:
  // One entry per child of the first "qolt:TestPrint" (array new[]; release each entry with
  // ReleaseTestprint_CapInfo and the array with delete[]). 10 without "qolt:TestPrint", 7 on
  // shortage (nothing handed out).
  virtual unsigned int getTestPrintCap(tag_TESTPRINT_CAP_t** caps, unsigned long* count) const;
  // Text of the first "qolt:mismatch_mode"; 10 when absent, 1 for a null argument.
  virtual unsigned int getMismatchMode(std::string* modes) const;
  // 1 when the printer's "vzq:EndJobResponse" names "after_completion" for the connection's
  // transport ("usb" for types 3 and 5, else "network0"), else 0. Result 0, or 1 for null.
  virtual unsigned int getEndjobResponseType(int connectionType, unsigned int* syncType) const;

 private:
  // Fills one zeroed entry from a "qolt:type" element; false when a text could not be copied.
  bool readTestPrintType(const tagXmlElemKeyValue* type, tag_TESTPRINT_CAP_t* entry) const;
};

void ReleaseCleaning_CapInfo(tag_CLEANING_CAP_t* entry);
void ReleaseRollerCleaning_CapInfo(tag_ROLLER_CLEANING_CAP_t* entry);
void ReleaseTestprint_CapInfo(tag_TESTPRINT_CAP_t* entry);
