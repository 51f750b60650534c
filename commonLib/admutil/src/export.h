#pragma once
// Marks the plug-in's exported names; everything else stays hidden.
#define ADMUTIL_EXPORT __attribute__((visibility("default")))
