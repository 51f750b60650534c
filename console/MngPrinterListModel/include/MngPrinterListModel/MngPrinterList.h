#pragma once
// A printer list paired with the XML file the console keeps it in (the managed printer list, its
// export and its import share the format), the version of such files, an "obsolete" mark that
// makes the model reload, and the filter by the non-supported model list. Base of the search
// lists and of the added-printer list.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Logger/LogEntry.h"
#include "PrinterList/PrinterList.h"

class CXmlParser;
namespace velmora::mngprinterlistmodel {
class RecordReading;
}

// What Load answers.
enum : int {
  MPL_LOAD_OK = 0,
  MPL_LOAD_NO_LIST = 1,     // no list object
  MPL_LOAD_NOT_A_LIST = 2,  // not a managed printer list
  MPL_LOAD_UNPARSABLE = 3,
  MPL_LOAD_NO_FILE = 5,
  MPL_LOAD_PART = 7,  // loaded with at least one record left out
};

class CMngPrinterList {
 public:
  // With lock, the list takes its lock for every operation (the managed and the search lists).
  explicit CMngPrinterList(bool withLock = true);
  virtual ~CMngPrinterList();
  CMngPrinterList(const CMngPrinterList&) = delete;
  CMngPrinterList& operator=(const CMngPrinterList&) = delete;

  int Load(const char* path);
  // All = false leaves out the printers of port type "usb" and "ipv6" (the export).
  bool Save(const char* path, bool all) const;
  // The parser's loaded document has the right app_info key; stores its version attribute.
  bool CheckPrinterListFormat(const CXmlParser& parser);
  // 0 read, 2 no version attribute, 3 other read failure, 4 not parsable, 5 no such file.
  int GetPrinterListVersion(const char* path, std::string& version) const;
  std::string GetLoadedPrinterListVersion() const { return m_loadedVersion; }
  void SetLoadedPrinterListVersion(const std::string& version) { m_loadedVersion = version; }

  CPrinterList* GetPrinterList() const { return m_printerList.get(); }
  void SetPrinterList(const CPrinterList* list);
  void ClearPrinterList();
  void SetPrinterListObsolete(bool obsolete) { m_obsolete = obsolete; }
  bool IsPrinterListObsolete() const { return m_obsolete; }

  bool ExistsFile(const char* path) const;
  // Appends every model_name of the file to models.
  bool LoadNonSupportedModelFile(const char* path, std::vector<std::string>& models) const;
  // Deletes every printer whose model name is one of models (exact text). Always 0.
  int FilterPrinterListByNonSupportedModelList(const std::vector<std::string>& models);

  void SetLoggingInfo(const LoggingInfo* info) { m_pLoggingInfo = info; }

 protected:
  const LoggingInfo* m_pLoggingInfo = nullptr;

 private:
  // One record from the fields of its "printer" element (index only for the log lines); false
  // when a rule rejects it. Reading holds what the load keeps from record to record.
  bool ReadRecord(unsigned long index, velmora::mngprinterlistmodel::RecordReading& reading,
                  CBasePrinterInfo& record) const;
  // The format check over the app_info key and the version read (null: absent or not read).
  bool AcceptListFormat(const std::string* key, const std::string* version);

  std::unique_ptr<CPrinterList> m_printerList;
  std::string m_loadedVersion;
  std::atomic<bool> m_obsolete{false};
};
