#pragma once
// libxml2 reports encoding and I/O errors to the thread's generic handler (stderr) whatever the
// parse options say; hostile documents must not write there. QuietLibxmlErrors silences them for
// a scope and puts the thread's own handler back, as the host may rely on it.

#include <libxml/xmlerror.h>

namespace velmora {

class QuietLibxmlErrors {
 public:
  QuietLibxmlErrors() : previous_(xmlStructuredError), previousContext_(xmlStructuredErrorContext) {
    xmlSetStructuredErrorFunc(nullptr, [](void*, xmlErrorPtr) {});
  }
  ~QuietLibxmlErrors() { xmlSetStructuredErrorFunc(previousContext_, previous_); }
  QuietLibxmlErrors(const QuietLibxmlErrors&) = delete;
  QuietLibxmlErrors& operator=(const QuietLibxmlErrors&) = delete;

 private:
  xmlStructuredErrorFunc previous_;
  void* previousContext_;
};

}  // namespace velmora
