#pragma once
// The status models' log lines carry a record's or the manager's logging descriptor.

#include "Logger/LogEntry.h"

#define STATUS_LOG(info, level, code, ...) VELMORA_LOG_WITH((info), (level), (code), __VA_ARGS__)
#define STATUS_LOG_E(info, code, ...) STATUS_LOG((info), ::velmora::logger::kError, (code), __VA_ARGS__)
#define STATUS_LOG_I(info, code, ...) STATUS_LOG((info), ::velmora::logger::kInfo, (code), __VA_ARGS__)
