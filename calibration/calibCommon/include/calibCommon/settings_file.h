#pragma once
// The calibration applications' small XML settings files: a bounded UTF-8 regular file, parsed by
// the XML plug-in, whose document and root element are released together.
#include <optional>
#include <string>

namespace velmora::calibcommon {

// A settings file holds a few short entries; anything this large is not one.
constexpr long long kMaxSettingsFileBytes = 1 << 20;

// The file's text, or nothing when it is not a readable regular file of at most
// kMaxSettingsFileBytes in UTF-8.
std::optional<std::string> readSettingsText(const std::string& path);

class SettingsDocument {
 public:
  // An empty or unparsable text logs createFailText; a document without a root element logs
  // "root node not found.". Either leaves root() null.
  SettingsDocument(const std::string& text, const char* createFailText);
  ~SettingsDocument();
  SettingsDocument(const SettingsDocument&) = delete;
  SettingsDocument& operator=(const SettingsDocument&) = delete;

  void* root() const { return root_; }

 private:
  void* document_ = nullptr;
  void* root_ = nullptr;
};

}  // namespace velmora::calibcommon
