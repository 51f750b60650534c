#pragma once
// The folders of the calibration applications.

#include <string>

class CSystemConfig {
 public:
  CSystemConfig() = delete;

  // The per-user resources folder: <Application Support>/Velmora/Tessik (not created).
  static std::string createSystemResourcesPath();
  // <resources folder>/Temp/<name> (not created); the monitor passes "qelztkcm", the runner
  // "qelztk".
  static std::string createBaseTempFolderPathWithAppName(const std::string& name);
  // "file://" + the folder that holds the running application bundle + "/" + name.
  static std::string createAppPathWithName(const std::string& name);
};
