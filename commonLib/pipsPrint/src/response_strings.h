#pragma once
// Texts of one answer selected by the flags of a flag table (ascending flag order).

#include "print_common.h"

unsigned extractResponseStrings(const CResponseFilter& filter, const SFlagsAndNames* rows,
                                unsigned long rowCount, unsigned long long* flags, tagPipsIString** list,
                                unsigned int* count);
