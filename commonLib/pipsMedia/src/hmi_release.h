#pragma once
// Freeing the basic HMI record's trees (new[] arrays and texts).

#include "velmora/media_hmi.h"

namespace velmora::pipsmedia {

// Each frees its entries' contents and the array itself. False when a count and its array
// disagree somewhere below (a count without an array, or an array without a count); what was
// freed before stays freed.
bool freePrintQualities(printQuality* entries, uint32_t count);
bool freePrintPurposes(printPurpose* entries, uint32_t count);
bool freeBorderlessPrints(borderlessPrint* entries, uint32_t count);
bool freePrintColorModes(printColorMode* entries, uint32_t count);

// The record's texts and lists, then the record: 0, 6 for null, 8 for a tree that disagrees.
unsigned releaseHmiData(hmiData* data);

}  // namespace velmora::pipsmedia
