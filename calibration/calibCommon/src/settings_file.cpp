/*
 * Reads a settings file as checked text and holds the parsed XML document for as long as its root
 * node is needed. readSettingsText supplies the text, and SettingsDocument parses it and releases
 * the nodes when it goes out of scope.
 */
#include "calibCommon/settings_file.h"

#include <calibCtrl/xmlpxd_proxy.h>
#include <platform/regular_file.h>
#include <platform/utf8.h>

#include "calibCommon/logger_proxy.h"

namespace velmora::calibcommon {

std::optional<std::string> readSettingsText(const std::string& path) {
  std::string text;
  if (velmora::platform::readRegularFile(path, velmora::platform::FinalLink::follow,
                                         static_cast<size_t>(kMaxSettingsFileBytes),
                                         &text) != velmora::platform::FileOpenResult::ok ||
      !velmora::platform::isUtf8(text))
    return std::nullopt;
  return text;
}

// Construction does not throw on bad input: callers must check that root() is not null. Empty text
// is never passed to the parser and counts as a failed document.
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

// The root goes before the document it belongs to. A document created with a nonzero status is
// still released here.
SettingsDocument::~SettingsDocument() {
  CApiXmlpxdProxy* proxy = CApiXmlpxdProxy::sharedXmlpxdProxy();
  if (root_) proxy->deleteNode(root_);
  if (document_) proxy->deleteDoc(document_);
}

}  // namespace velmora::calibcommon
