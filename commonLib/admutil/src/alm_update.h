#pragma once
// Merging a handle's recorded operations into its count file, under the count file's lock.

#include "alm_difference.h"

namespace velmora::admutil {

class CAlmProcessor;
class CPCInfoManager;

// The two ways of ALM_Terminate's step 5; 0 or -1.
int UpdateAlmFile(const CAlmDifference& difference, CPCInfoManager& manager);
int UpdateAlmFile(const CAlmDifference& difference, CAlmProcessor& processor);

}  // namespace velmora::admutil
