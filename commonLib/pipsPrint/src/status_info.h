#pragma once
// Reading the asked items of a status answer into a record, by the output-info rule.

#include "status_filter.h"

// Reads every item of requested in flag order; obtained receives the flags of the items read.
// A non-zero result is the failure of the whole export.
unsigned readStatusItems(const CResponsePrintGetStatusFilter& filter, tagPPStatusInfo* record,
                         unsigned int requested, unsigned int& obtained);
