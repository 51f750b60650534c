#pragma once
// The calibration library's file-system interface and its platform implementation, and the
// per-job temporary folders.

#include <memory>
#include <string>

class CFileManager {
 public:
  virtual ~CFileManager() = default;
  // A new platform file manager for one use.
  static std::unique_ptr<CFileManager> fileManager();

  // The base class logs "has to be overridden." and answers false / an empty text.
  virtual bool fileExistsAtPath(const std::string& path);
  virtual bool fileExistsAtPath(const std::string& path, bool& isDirectory);
  virtual bool createDirectoryAtPath(const std::string& path, bool withIntermediates);
  virtual bool deleteContentAtPath(const std::string& path);
  virtual std::string pathCombine(const std::string& first, const std::string& second);
};

class CFileManagerMac : public CFileManager {
 public:
  bool fileExistsAtPath(const std::string& path) override;
  bool fileExistsAtPath(const std::string& path, bool& isDirectory) override;
  bool createDirectoryAtPath(const std::string& path, bool withIntermediates) override;
  bool deleteContentAtPath(const std::string& path) override;
  std::string pathCombine(const std::string& first, const std::string& second) override;
};

class CTempFolderManager {
 public:
  // A fresh UUID text (names are made one at a time).
  static std::string getNextSubFolder();
  // base + a fresh sub-folder name; makes no folder.
  static std::string createTempFolderPath(const std::string& base);
  // True when a folder is there already; otherwise creates it with its parents.
  static bool createTempFolder(const std::string& path);
  // True when nothing is there; otherwise removes it with everything in it.
  static bool deleteTempFolder(const std::string& path);
};
