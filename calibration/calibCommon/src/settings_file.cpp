#include "calibCommon/settings_file.h"

#include <calibCtrl/xmlpxd_proxy.h>
#include <platform/utf8.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "calibCommon/logger_proxy.h"

namespace velmora::calibcommon {

std::optional<std::string> readSettingsText(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxSettingsFileBytes)
    return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad() || !velmora::platform::isUtf8(content.str())) return std::nullopt;
  return content.str();
}

SettingsDocument::SettingsDocument(const std::string& text, const char* createFailText) {
  CApiXmlpxdProxy* proxy = CApiXmlpxdProxy::sharedXmlpxdProxy();
  unsigned status = 0;
  document_ = text.empty() ? nullptr : proxy->createDocByBin(text.data(), text.size(), 0, &status);
  if (!document_ || status != 0) {
    CLP_ERROR_LINE("%s", createFailText);
    return;
  }
  root_ = proxy->getDocumentElement(document_, &status);
  if (!root_ || status != 0) {
    CLP_ERROR_LINE("root node not found.");
    if (root_) proxy->deleteNode(root_);
    root_ = nullptr;
  }
}

SettingsDocument::~SettingsDocument() {
  CApiXmlpxdProxy* proxy = CApiXmlpxdProxy::sharedXmlpxdProxy();
  if (root_) proxy->deleteNode(root_);
  if (document_) proxy->deleteDoc(document_);
}

}  // namespace velmora::calibcommon
