#pragma once
// The survey collection: the items of the declared and the recorded tags of one count file,
// used when a handle declares count or text keys. Elements of other names are dropped on write.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "survey_bundle.h"

namespace velmora::admutil {

struct CollectionData {
  enum Type : int { kCount = 1, kText = 2, kVersion = 3, kFirstTime = 4 };
  int type = 0;
  uint64_t number = 0;              // kCount
  std::optional<std::string> text;  // other types; nullopt for a cleared text
};

class Mac_PCInfoCollection {
 public:
  ~Mac_PCInfoCollection();

  // Null when the container is not known, the date cannot be had, or the survey bundle answers
  // isSupported NO. A missing (or refused) bundle leaves the collection without survey side.
  static std::unique_ptr<Mac_PCInfoCollection> initWithFileName(const std::string& fileName,
                                                                const std::string& appName,
                                                                const char* version);

  bool setCount(uint64_t count, const std::string& tag, uint64_t mcount);
  bool setString(const char* text, const char* tag);  // null text: a cleared text
  uint64_t GetCount(const char* tag) const;
  std::string GetString(const char* tag) const;

  bool readCountFile(const std::string& fileName, const std::string& folderPath);
  bool writeCountFile(const std::string& fileName, const std::string& folderPath) const;
  bool writeAppInfoForUpdateInterval() const;
  std::optional<std::string> CreateNwpString() const;

  // The count folder, created when missing; empty when it cannot be had.
  static std::string counterFolderPath();

  bool isInit() const { return isInit_; }
  std::set<std::string> targetCountKeys;
  std::set<std::string> targetStrKeys;
  const std::map<std::string, CollectionData>& dataDic() const { return dataDic_; }
  bool hasSurveyBundle() const { return static_cast<bool>(libBundle_); }

 private:
  Mac_PCInfoCollection() = default;
  const CollectionData* FindCollectionData(const std::string& tag, int type) const;

  SurveyBundle libBundle_;
  std::string fileName_;
  std::string appName_;
  std::string version_;
  std::map<std::string, CollectionData> dataDic_;
  bool isInit_ = false;
};

}  // namespace velmora::admutil
