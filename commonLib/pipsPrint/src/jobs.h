#pragma once
// Queued job ids and job details.

#include <cstdint>

// What expectedJobDetailRespCallback compares against: the caller's ids.
struct JobDetailExpectation {
  const char (*ids)[32];
  uint64_t count;
};
static_assert(sizeof(JobDetailExpectation) == 16);

// Non-zero once every wanted id is among the comma-separated ids (exact comparison).
unsigned expectedJobDetailRespCallback(const char* ids, unsigned int code, void* context);
