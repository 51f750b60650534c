/*
 * Holds the content of one count file as a map from tag to text, changes it tag by tag, writes it
 * back, and builds from the same map the survey text that goes to the survey bundle. CAlmProcessor
 * forms the path and hands out a data set only once its bundle is loaded and reports support.
 * ReadCountFile has to come before the survey text is built, since it supplies the first-count
 * date without which CreateNwpString refuses. The exported libBundle mirrors the handle of the
 * latest bundle set up and is changed under its own mutex.
 */
#include "alm_data_set.h"

#include <mutex>
#include <new>
#include <utility>

#include "admbase/admbase.h"
#include "count_file.h"
#include "logsink/logsink.h"
#include "platform/folders.h"
#include "platform/paths.h"

namespace velmora::admutil {
namespace {

// Guards the exported libBundle datum; the data set itself keeps its own reference.
std::mutex& libBundleMutex() {
  // A local static is built on the first call, so the mutex is ready even when another static's
  // initialiser needs it.
  static std::mutex m;
  return m;
}

void publishLibBundle(void* handle) {
  std::lock_guard<std::mutex> guard(libBundleMutex());
  libBundle = handle;
}

bool validTag(const char* tag) { return tag && *tag; }

}  // namespace

PCInfoCollection::~PCInfoCollection() { Term(); }

bool PCInfoCollection::SetupNwp() {
  bundle_.release();
  SurveyBundle bundle;
  if (loadSurveyBundle(bundle) != SurveyLookup::Loaded) {
    publishLibBundle(nullptr);
    return false;
  }
  if (!bundle.calls.KQPLM_isSupported(0)) {
    bundle.release();
    publishLibBundle(nullptr);
    initialized_ = false;
    return false;
  }
  // The handle is published after the move because the member is now the owner, and Term later
  // compares libBundle with that same member.
  bundle_ = std::move(bundle);
  publishLibBundle(bundle_.handle());
  return true;
}

bool PCInfoCollection::CreateFolder(const std::string& path) {
  return !path.empty() && velmora::platform::createDirectories(path, 0700);
}

// The bundle call takes the contents first and the file name second, the reverse of this method's
// order; a non-zero result means success.
bool PCInfoCollection::WriteNwpFile(const std::string& fileName, const std::string&,
                                    const std::string& text) {
  if (!bundle_) return false;
  return bundle_.calls.KQPLM_writeAppInfoWithContents(text.c_str(), fileName.c_str(), 0) != 0;
}

bool PCInfoCollection::Init() {
  if (SetupNwp()) initialized_ = true;
  return initialized_;
}

// Withdraws libBundle only while it still holds this object's handle, since another data set may
// have published its own meanwhile. This must happen before the release, after which the handle
// could no longer be compared and others could pick up a stale one.
void PCInfoCollection::Term() {
  if (bundle_) {
    std::lock_guard<std::mutex> guard(libBundleMutex());
    if (libBundle == bundle_.handle()) libBundle = nullptr;
  }
  bundle_.release();
  initialized_ = false;
}

// At most 1023 characters pass, which leaves room for the NUL in a 1024-byte buffer. The folder is
// assigned even when the result is false.
bool PCInfoCollection::GetCountFolder(std::string& folder) const {
  folder = countFolderPath();
  return !folder.empty() && folder.size() < 1024;
}

bool PCInfoCollection::GetTimeString(std::string& out) const {
  out = currentDateString();
  return !out.empty();
}

CAlmDataSet::CAlmDataSet(std::string path, std::string fileName, std::optional<std::string> version)
    : path_(std::move(path)), fileName_(std::move(fileName)), version_(std::move(version)) {}

// A missing file is no error, so a first merge can go on to create it. The old items are dropped
// first, so a failed read leaves none of them behind.
bool CAlmDataSet::ReadCountFile() {
  items_.clear();
  XmlElements elements;
  switch (readCountDocument(path_, elements)) {
    case CountFileRead::Bad: return false;
    case CountFileRead::Missing:
    case CountFileRead::Ok: break;
  }
  firstTime_ = readFirstCountDate(elements);
  if (firstTime_.empty()) return false;
  // The file's own elements stay out of the items because WriteCountFile adds them itself and
  // would otherwise write them twice. If a tag occurs twice, the later text wins.
  for (auto& [name, text] : elements)
    if (!isCountFileElement(name)) items_[name] = std::move(text);
  return true;
}

bool CAlmDataSet::CreateFolderFor(const std::string& path) {
  return CreateFolder(velmora::platform::deletingLastPathComponent(path));
}

bool CAlmDataSet::WriteCountFile() {
  if (path_.empty() || !CreateFolderFor(path_)) return false;
  XmlElements elements;
  elements.reserve(items_.size() + 2);
  elements.emplace_back("FirstTime", firstTime_);
  if (version_) elements.emplace_back("Version", *version_);
  for (const auto& [tag, text] : items_) elements.emplace_back(tag, text);
  return writeCountDocument(path_, elements);
}

bool CAlmDataSet::CreateNwpString(std::string* out) const {
  if (!out || firstTime_.empty()) return false;
  std::vector<SurveyCount> counts;
  std::vector<SurveyText> texts;
  for (const auto& [tag, text] : items_) {
    if (text.empty() || !isValidXmlName(tag)) continue;
    uint64_t value = 0;
    // The map does not record whether a tag was a count or a text, so the text decides: "42" is
    // reported as a count even if it was set as a string.
    if (admbase::string10_to_uint64(text.c_str(), &value))
      counts.push_back({tag, value});
    else
      texts.push_back({tag, text});
  }
  *out = buildSurveyText(fileName_, firstTime_, version_, counts, texts);
  return true;
}

bool CAlmDataSet::WriteAlmFile() {
  std::string text;
  if (!CreateNwpString(&text)) return false;
  return WriteNwpFile(fileName_, fileName_, text);
}

uint64_t CAlmDataSet::read_count(const char* tag) {
  if (!validTag(tag)) return 0;
  auto found = items_.find(tag);
  return found == items_.end() ? 0 : readStoredCount(found->second);
}

std::string CAlmDataSet::read_string(const char* tag) const {
  if (!validTag(tag)) return {};
  auto found = items_.find(tag);
  return found == items_.end() ? std::string() : found->second;
}

// The count is capped at mcount before it is stored: 120 with a ceiling of 100 is kept as "100".
bool CAlmDataSet::SetCount(const char* tag, unsigned count, unsigned mcount) {
  if (!validTag(tag)) return false;
  items_[tag] = std::to_string(count < mcount ? count : mcount);
  return true;
}

// A null text removes the tag, whereas an empty one stays in the count file but is left out of the
// survey text.
bool CAlmDataSet::SetString(const char* tag, const char* text) {
  if (!validTag(tag)) return false;
  if (!text) {
    items_.erase(tag);
    return true;
  }
  items_[tag] = text;
  return true;
}

bool CAlmDataSet::RemoveItem(const char* tag) {
  if (!validTag(tag)) return false;
  items_.erase(tag);
  return true;
}

std::string CAlmProcessor::CreateCountFilePath(const std::string& name) {
  std::string folder = countFolderPath();
  if (folder.empty() || !isSafeCountFileName(name)) return {};
  std::string path = velmora::platform::appendingPathComponent(folder, name + ".ctr");
  return path.size() < 1024 ? path : std::string();
}

CAlmDataSet* CAlmProcessor::NewDataSet(const std::string& path, const std::string& fileName,
                                       const std::optional<std::string>& version) {
  return new (std::nothrow) CAlmDataSet(path, fileName, version);
}

// The caller owns the result and gives it back through Term, which deletes it.
CAlmDataSet* CAlmProcessor::Init(const alm_meta_info& meta) {
  std::string path = CreateCountFilePath(meta.appName);
  if (path.empty()) return nullptr;
  CAlmDataSet* dataSet = NewDataSet(path, meta.countFileName, meta.version);
  if (!dataSet) return nullptr;
  if (!dataSet->Init()) {
    delete dataSet;
    return nullptr;
  }
  return dataSet;
}

}  // namespace velmora::admutil
