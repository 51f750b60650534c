#pragma once
// The one way the framework's classes log: prefix "DEBUG ", the calling function and line.

#include "statlyn4/log.h"

#define CGA_LOG(level, ...) \
  CGALog::getInstance().log(level, "DEBUG ", __FILE__, __LINE__, __func__, __VA_ARGS__)
