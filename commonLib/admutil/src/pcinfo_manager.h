/*
 * Lets recorded operations act on one owned collection that is loaded from and saved to a count
 * file. The order is Init, ReadCountFile, the operations, then WriteCountFile and WriteAppInfo;
 * reading after an operation would overwrite its result with the stored value. While there is no
 * collection, item calls answer false, 0 or an empty string.
 */
#pragma once
// The survey-collection store of ALM_Terminate, over Mac_PCInfoCollection.

#include <memory>
#include <set>
#include <string>

#include "operation_acceptable.h"
#include "pcinfo_collection.h"

namespace velmora::admutil {

class CPCInfoManager : public IOperationAcceptable {
 public:
  ~CPCInfoManager() override { Term(); }

  bool Init(const std::string& fileName, const std::string& appName, const char* version,
            const std::set<std::string>& countKeys, const std::set<std::string>& stringKeys);
  void Term();
  bool IsInit() const { return collection_ && collection_->isInit(); }

  bool ReadCountFile();
  bool WriteCountFile();
  bool WriteAppInfo() { return IsInit() && collection_->writeAppInfoForUpdateInterval(); }

  uint64_t read_count(const char* tag) override { return IsInit() ? collection_->GetCount(tag) : 0; }
  std::string read_string(const char* tag) const {
    return IsInit() ? collection_->GetString(tag) : std::string();
  }
  bool SetCount(const char* tag, unsigned count, unsigned mcount) override;
  bool SetString(const char* tag, char* text) override;
  bool RemoveItem(const char* tag) override;

  // The count folder (created when missing); empty when it cannot be had.
  std::string GetCountFileDirectory() const { return Mac_PCInfoCollection::counterFolderPath(); }
  // Null before Init; the pointer is dead after Term.
  const Mac_PCInfoCollection* collection() const { return collection_.get(); }

 private:
  std::unique_ptr<Mac_PCInfoCollection> collection_;
  std::string appName_;
  // Set by a successful read, emptied by Term.
  std::string countFileName_;
};

}  // namespace velmora::admutil
