#pragma once
// The list models' log lines carry the list's logging descriptor when it has one.

#include "Logger/LogEntry.h"

#define LIST_LOG(level, code, ...) VELMORA_LOG_WITH(m_pLoggingInfo, (level), (code), __VA_ARGS__)
#define LIST_LOG_E(code, ...) LIST_LOG(::velmora::logger::kError, (code), __VA_ARGS__)
#define LIST_LOG_I(code, ...) LIST_LOG(::velmora::logger::kInfo, (code), __VA_ARGS__)
#define LIST_LOG_D(code, ...) LIST_LOG(::velmora::logger::kDebug, (code), __VA_ARGS__)
#define LIST_LOG_W(code, ...) LIST_LOG(::velmora::logger::kWarning, (code), __VA_ARGS__)
