#pragma once
// Reading the asked items of a capability answer into a record, by the output-info rule.

#include "capability_filter.h"

// Reads every item of requested in table order (the manual-feed option applies to the paper
// sizes); obtained receives the flags of the items read. Non-zero fails the whole export.
unsigned readCapabilityItems(const CResponsePrintGetCapabilityFilter& filter, tagPPCapabilityInfo* record,
                             unsigned int requested, unsigned int& obtained);
