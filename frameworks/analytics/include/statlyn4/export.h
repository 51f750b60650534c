#pragma once
// What the Statlyn4 library exports; everything else in it is hidden.

#define STATLYN4_EXPORT __attribute__((visibility("default")))
