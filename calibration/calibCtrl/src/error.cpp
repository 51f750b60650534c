/*
 * Builds error values from a module, a category, a code, a message and optional user info, and
 * turns them into one number and one line of text. Constructors that are given no module take the
 * process-wide default at that moment, so a later change of the default does not alter errors that
 * already exist.
 */
#include "calibCtrl/error.h"

#include <atomic>

#include "calibCtrl/string_util.h"

namespace {

// Atomic because errors may be built on any thread while a module is being set. Both are
// initialized with constants, before any dynamic initialization runs.
std::atomic<int32_t> gDefaultModule{CError::kModuleNone};
std::atomic<int32_t> gApplicationModule{CError::kModuleNone};

// Null gives an empty map. The caller's map is copied, so it need not outlive the error.
CError::UserInfo copyOf(const CError::UserInfo* userInfo) {
  return userInfo ? *userInfo : CError::UserInfo();
}

}  // namespace

void CError::setDefaultModule(Module module) { gDefaultModule.store(module); }
CError::Module CError::getDefaultModule() { return static_cast<Module>(gDefaultModule.load()); }

// Also replaces the default, so a different default must be set after this call. The two stores
// are separate: another thread may briefly see the new application module with the old default.
void CError::setApplicationModule(Module module) {
  gApplicationModule.store(module);
  setDefaultModule(module);
}
CError::Module CError::getApplicationModule() { return static_cast<Module>(gApplicationModule.load()); }

CError::CError() : module_(getDefaultModule()) {}
CError::CError(Module module) : module_(module) {}
CError::CError(Category category) : module_(getDefaultModule()), category_(category) {}
CError::CError(const std::string& message) : module_(getDefaultModule()), message_(message) {}
CError::CError(Module module, Category category) : module_(module), category_(category) {}
CError::CError(Category category, const std::string& message)
    : module_(getDefaultModule()), category_(category), message_(message) {}
CError::CError(Module module, const std::string& message) : module_(module), message_(message) {}
CError::CError(Category category, uint32_t code, const std::string& message)
    : module_(getDefaultModule()), category_(category), code_(code), message_(message) {}
CError::CError(Module module, const std::string& message, const UserInfo* userInfo)
    : module_(module), message_(message), userInfo_(copyOf(userInfo)) {}
CError::CError(Module module, Category category, const std::string& message)
    : module_(module), category_(category), message_(message) {}
CError::CError(Module module, Category category, const std::string& message, const UserInfo* userInfo)
    : module_(module), category_(category), message_(message), userInfo_(copyOf(userInfo)) {}
CError::CError(Module module, Category category, uint32_t code, const std::string& message,
               const UserInfo* userInfo)
    : module_(module), category_(category), code_(code), message_(message), userInfo_(copyOf(userInfo)) {}

// A plain sum, in which the parts can be told apart only if their ranges do not overlap. For
// illustration, a module of 1000, a category of 200 and a code of 5 would give 1205.
uint32_t CError::compositeCode() const {
  return static_cast<uint32_t>(module_) + static_cast<uint32_t>(category_) + code_;
}

std::string CError::getDescription() const {
  return string_util::mapToDescription({{"code", std::to_string(compositeCode())},
                                        {"message", message_},
                                        {"user info", string_util::mapToDescription(userInfo_)}});
}
