// A stand-in for the media plug-in: carries CXmlpxdWrapper, so the wrapper looks for the parser
// plug-in in the folder this plug-in was staged in.

#include <cstring>
#include <string>

#include "xmlpxdWrapper/xmlpxd_wrapper.h"

extern "C" {

// 1 when Initialize succeeded; the path the wrapper formed goes to path.
__attribute__((visibility("default"))) int wrapperFixtureInitialize(char* path, size_t size) {
  CXmlpxdWrapper wrapper;
  if (path && size) {
    path[0] = '\0';
    wrapper.GetLibraryPath(path, size);
  }
  return wrapper.Initialize() ? 1 : 0;
}

// Value of the first element the expression selects in xml, read as an export would; the wrapper
// result (0 on success) is returned.
__attribute__((visibility("default"))) int wrapperFixtureReadValue(const char* xml, const char* xpath,
                                                                   char* out, size_t size) {
  CXmlpxdWrapper wrapper;
  if (!wrapper.Initialize()) return -1;
  unsigned err = 0;
  void* doc = wrapper.XdCreateDocByBin(xml, std::strlen(xml), 0, &err);
  if (!doc) return static_cast<int>(err);
  void* node = nullptr;
  uint64_t count = 0;
  int result = static_cast<int>(wrapper.XdSelectNodes(doc, xpath, &node, 1, &count));
  if (result == 0 && count == 1) {
    char* text = nullptr;
    result = wrapper.GetElementValueString(node, &text);
    if (result == 0) {
      std::strncpy(out, text, size - 1);
      out[size - 1] = '\0';
      delete[] text;
    }
  } else if (result == 0) {
    result = 4;
  }
  wrapper.XdDeleteNode(node);
  wrapper.XdDeleteDoc(doc);
  return result;
}

}  // extern "C"
