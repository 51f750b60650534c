#pragma once
// This test binary defines the logging entry itself (it wins over comlog's at link time, see
// CMakeLists.txt), so tests can see the lines the wrapper writes.

#include <string>
#include <vector>

struct CapturedLine {
  char level;
  unsigned code;
  std::string text;
};

std::vector<CapturedLine>& capturedLog();
bool logHas(const std::string& text, char level = 'e');
