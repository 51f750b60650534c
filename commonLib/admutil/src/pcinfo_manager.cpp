/*
 * Guards the collection's operations with state and argument checks, then forwards them. Init must
 * succeed first, and Term drops the collection so that Init can run again. The count file is named
 * after the application, with the ending ".ctr".
 */
#include "pcinfo_manager.h"

namespace velmora::admutil {

bool CPCInfoManager::Init(const std::string& fileName, const std::string& appName, const char* version,
                          const std::set<std::string>& countKeys, const std::set<std::string>& stringKeys) {
  // A second Init is refused, as replacing the collection would lose unwritten items.
  if (IsInit()) return false;
  collection_ = Mac_PCInfoCollection::initWithFileName(fileName, appName, version);
  if (!collection_) return false;
  collection_->targetCountKeys = countKeys;
  collection_->targetStrKeys = stringKeys;
  appName_ = appName;
  return true;
}

void CPCInfoManager::Term() {
  collection_.reset();
  appName_.clear();
  countFileName_.clear();
}

bool CPCInfoManager::ReadCountFile() {
  if (!IsInit()) return false;
  std::string name = appName_ + ".ctr";
  if (!collection_->readCountFile(name, GetCountFileDirectory())) return false;
  countFileName_ = name;
  return true;
}

bool CPCInfoManager::WriteCountFile() {
  if (!IsInit()) return false;
  const std::string name = countFileName_.empty() ? appName_ + ".ctr" : countFileName_;
  return collection_->writeCountFile(name, GetCountFileDirectory());
}

bool CPCInfoManager::SetCount(const char* tag, unsigned count, unsigned mcount) {
  if (!IsInit() || !tag || !*tag) return false;
  return collection_->setCount(count, tag, mcount);
}

bool CPCInfoManager::SetString(const char* tag, char* text) {
  if (!IsInit() || !tag || !*tag || !text || !*text) return false;
  return collection_->setString(text, tag);
}

bool CPCInfoManager::RemoveItem(const char* tag) {
  if (!tag || !*tag || !IsInit()) return false;
  // The entry stays in the map as a cleared text, even if it was a count, and writeCountFile then
  // leaves it out.
  return collection_->setString(nullptr, tag);
}

}  // namespace velmora::admutil
