#pragma once
// The error value of the calibration applications.

#include <cstdint>
#include <map>
#include <string>

class CError {
 public:
  enum Module : int32_t {
    kModuleNone = 0,
    kModuleRunner = 10000,
    kModuleMonitor = 20000,
    kModuleCalibCtrl = 30000,
  };
  enum Category : int32_t {
    kCategoryDefault = 1000,
    kCategoryNullArgument = 2000,
    kCategoryOperationFailed = 3000,
    kCategoryFunctionMissing = 4000,
  };
  using UserInfo = std::map<std::string, std::string>;

  // A field not given takes its default: the process's default module at construction, category
  // 1000, code 0, empty message and user info (also for a null map pointer).
  CError();
  explicit CError(Module module);
  explicit CError(Category category);
  explicit CError(const std::string& message);
  CError(Module module, Category category);
  CError(Category category, const std::string& message);
  CError(Module module, const std::string& message);
  CError(Category category, uint32_t code, const std::string& message);
  CError(Module module, const std::string& message, const UserInfo* userInfo);
  CError(Module module, Category category, const std::string& message);
  CError(Module module, Category category, const std::string& message, const UserInfo* userInfo);
  CError(Module module, Category category, uint32_t code, const std::string& message,
         const UserInfo* userInfo);
  CError(const CError&) = default;
  CError& operator=(const CError&) = default;

  // The module every error made afterwards without one takes (initially 0).
  static void setDefaultModule(Module module);
  static Module getDefaultModule();
  // The running application's module (the runner's or the monitor's), set once at start-up; it is
  // the default module from then on too. The library's own work changes only the default module,
  // so this stays the module of the lines the console modules log (initially 0).
  static void setApplicationModule(Module module);
  static Module getApplicationModule();

  void setModule(Module module) { module_ = module; }
  void setCategory(Category category) { category_ = category; }
  void setCode(uint32_t code) { code_ = code; }
  void setMessage(const std::string& message) { message_ = message; }
  void setUserInfo(const UserInfo& userInfo) { userInfo_ = userInfo; }
  Module getModule() const { return module_; }
  Category getCategory() const { return category_; }
  uint32_t getCode() const { return code_; }
  std::string getMessage() const { return message_; }
  const UserInfo& getUserInfo() const { return userInfo_; }

  // module + category + code, the code log records carry.
  uint32_t compositeCode() const;
  // {code:<composite>;message:<message>;user info:<user info map>}
  std::string getDescription() const;

 private:
  Module module_;
  Category category_ = kCategoryDefault;
  uint32_t code_ = 0;
  std::string message_;
  UserInfo userInfo_;
};
