/*
 * Checks, creates and deletes files and folders, and builds temporary folders on top of that. The
 * base class only logs and reports failure; the object that fileManager() makes does the work
 * through std::filesystem, taking failures as error codes that it logs and returns as false. A
 * temporary folder is first named, then created, then deleted by its path, and nothing here
 * remembers which ones exist.
 */
#include "calibCtrl/file_manager.h"

#include <platform/paths.h>
#include <platform/uuid.h>

#include <filesystem>
#include <mutex>
#include <system_error>

#include "calibCtrl/logger.h"

namespace fs = std::filesystem;

namespace {

void logNotOverridden() {
  CALIB_ERROR(CError(CError::kModuleCalibCtrl, CError::kCategoryDefault, "has to be overridden."));
}

// The path travels as user info, which CLogger::errorGeneral puts only in its echo; the log
// plug-in gets the message and the code.
void logFailure(const std::string& message, const std::string& path, const std::error_code& error) {
  const CError::UserInfo userInfo{{"path:", path}};
  CALIB_ERROR(CError(CError::kModuleCalibCtrl, CError::kCategoryDefault, static_cast<uint32_t>(error.value()),
                     message, &userInfo));
}

}  // namespace

std::unique_ptr<CFileManager> CFileManager::fileManager() { return std::make_unique<CFileManagerMac>(); }

bool CFileManager::fileExistsAtPath(const std::string&) {
  logNotOverridden();
  return false;
}

bool CFileManager::fileExistsAtPath(const std::string&, bool& isDirectory) {
  logNotOverridden();
  isDirectory = false;
  return false;
}

bool CFileManager::createDirectoryAtPath(const std::string&, bool) {
  logNotOverridden();
  return false;
}

bool CFileManager::deleteContentAtPath(const std::string&) {
  logNotOverridden();
  return false;
}

std::string CFileManager::pathCombine(const std::string&, const std::string&) {
  logNotOverridden();
  return {};
}

bool CFileManagerMac::fileExistsAtPath(const std::string& path) {
  std::error_code error;
  // Does not follow a link, so a link whose target is gone still counts as existing. A path that
  // cannot be examined counts as missing.
  return !path.empty() && fs::exists(fs::symlink_status(path, error));
}

bool CFileManagerMac::fileExistsAtPath(const std::string& path, bool& isDirectory) {
  std::error_code error;
  // Follows links, so a link to a folder is reported as a directory. The second look below finds a
  // broken link, which exists without being a directory.
  const fs::file_status status = fs::status(path, error);
  isDirectory = fs::is_directory(status);
  return !path.empty() && (fs::exists(status) || fs::exists(fs::symlink_status(path, error)));
}

bool CFileManagerMac::createDirectoryAtPath(const std::string& path, bool withIntermediates) {
  std::error_code error;
  bool created = false;
  if (path.empty()) {
    error = std::make_error_code(std::errc::invalid_argument);
  } else if (withIntermediates) {
    fs::create_directories(path, error);
    // create_directories returns false for a folder that is already there, so success is judged by
    // what is at the path afterwards.
    created = !error && fs::is_directory(path, error);
  } else {
    // Unlike the branch above, a folder that already exists counts as a failure here.
    created = fs::create_directory(path, error);
  }
  if (!created) {
    // Nothing was created and no error was set, as with an existing folder, so the log is given a
    // reason.
    if (!error) error = std::make_error_code(std::errc::file_exists);
    logFailure("directory creation was fail.", path, error);
    return false;
  }
  CALIB_INFO(nullptr, "created path:" + path);
  return true;
}

bool CFileManagerMac::deleteContentAtPath(const std::string& path) {
  std::error_code error;
  // Removes a file as well as a whole folder tree; a link is removed itself, not its target. A
  // missing path gives 0 and is treated as a failure below.
  const std::uintmax_t removed = path.empty() ? 0 : fs::remove_all(path, error);
  if (error || removed == 0) {
    if (!error) error = std::make_error_code(std::errc::no_such_file_or_directory);
    logFailure("content deletion was fail.", path, error);
    return false;
  }
  CALIB_INFO(nullptr, "deleted path:" + path);
  return true;
}

std::string CFileManagerMac::pathCombine(const std::string& first, const std::string& second) {
  return velmora::platform::appendingPathComponent(first, second);
}

std::string CTempFolderManager::getNextSubFolder() {
  static std::mutex nameMutex;
  std::lock_guard<std::mutex> lock(nameMutex);
  return velmora::platform::newUuidString();
}

// Only makes up the name; nothing is on disk until createTempFolder is called with it.
std::string CTempFolderManager::createTempFolderPath(const std::string& base) {
  return CFileManager::fileManager()->pathCombine(base, getNextSubFolder());
}

bool CTempFolderManager::createTempFolder(const std::string& path) {
  std::unique_ptr<CFileManager> files = CFileManager::fileManager();
  bool isDirectory = false;
  // An existing folder is accepted as it is, with its contents. A file at that path goes on to the
  // creation, which fails and logs it.
  if (files->fileExistsAtPath(path, isDirectory) && isDirectory) return true;
  return files->createDirectoryAtPath(path, true);
}

bool CTempFolderManager::deleteTempFolder(const std::string& path) {
  std::unique_ptr<CFileManager> files = CFileManager::fileManager();
  // Already gone counts as success; deleteContentAtPath would log it as a failure.
  if (!files->fileExistsAtPath(path)) return true;
  return files->deleteContentAtPath(path);
}
