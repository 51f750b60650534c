#pragma once
// The count-file data set: keeps every tag of the count file, used when a handle declares no
// keys. Its survey side must be available for it to initialise.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "alm_operation.h"
#include "operation_acceptable.h"
#include "survey_bundle.h"

namespace velmora::admutil {

class PCInfoCollection {
 public:
  virtual ~PCInfoCollection();
  virtual uint64_t GetCount(const char*) { return 0; }
  // Finds and loads the survey bundle and asks it isSupported(0).
  virtual bool SetupNwp();
  virtual bool CreateFolder(const std::string& path);
  virtual bool WriteNwpFile(const std::string& fileName, const std::string& appName, const std::string& text);

  bool Init();
  void Term();
  // The count folder (not created); false when no caches folder is known.
  bool GetCountFolder(std::string& folder) const;
  bool GetTimeString(std::string& out) const;
  bool SetCount(const char*, unsigned, unsigned) { return false; }

 protected:
  bool initialized_ = false;
  SurveyBundle bundle_;
};

class CAlmDataSet : public PCInfoCollection, public IOperationAcceptable {
 public:
  CAlmDataSet(std::string path, std::string fileName, std::optional<std::string> version);

  uint64_t GetCount(const char* tag) override { return read_count(tag); }
  bool Init() { return PCInfoCollection::Init(); }
  bool ReadCountFile();
  bool WriteCountFile();
  bool WriteAlmFile();
  bool CreateNwpString(std::string* out) const;

  uint64_t read_count(const char* tag) override;
  std::string read_string(const char* tag) const;
  bool SetCount(const char* tag, unsigned count, unsigned mcount) override;
  bool SetString(const char* tag, char* text) override {
    return SetString(tag, static_cast<const char*>(text));
  }
  bool SetString(const char* tag, const char* text);
  bool RemoveItem(const char* tag) override;

  const std::map<std::string, std::string>& items() const { return items_; }
  const std::string& firstTime() const { return firstTime_; }

 private:
  bool CreateFolderFor(const std::string& path);

  std::map<std::string, std::string> items_;
  std::string path_;
  std::string fileName_;
  std::optional<std::string> version_;
  std::string firstTime_;
};

class CAlmProcessor {
 public:
  virtual ~CAlmProcessor() = default;
  // A data set for the handle's count file whose survey side is available; null otherwise.
  virtual CAlmDataSet* Init(const alm_meta_info& meta);
  virtual void Term(CAlmDataSet* dataSet) { delete dataSet; }
  virtual bool ReadCountFile(CAlmDataSet* d) { return d && d->ReadCountFile(); }
  virtual bool WriteCountFile(CAlmDataSet* d) { return d && d->WriteCountFile(); }
  virtual bool WriteAlmFile(CAlmDataSet* d) { return d && d->WriteAlmFile(); }
  virtual CAlmDataSet* NewDataSet(const std::string& path, const std::string& fileName,
                                  const std::optional<std::string>& version);

  // <count folder>/<name>.ctr; empty when a step fails.
  static std::string CreateCountFilePath(const std::string& name);
};

}  // namespace velmora::admutil
