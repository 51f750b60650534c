/*
 * Keeps the count, text, version and first-date items of one count file in a map keyed by tag, and
 * moves them between memory, the file and the survey bundle. initWithFileName seeds the map with
 * today's date and the version; readCountFile then lays the stored items over it, and the setters
 * change single entries. Writing goes two ways: writeCountFile stores the items as elements, while
 * CreateNwpString renders them as the text that writeAppInfoForUpdateInterval hands to the bundle.
 */
#include "pcinfo_collection.h"

#include "count_file.h"
#include "platform/paths.h"

namespace velmora::admutil {

Mac_PCInfoCollection::~Mac_PCInfoCollection() { libBundle_.release(); }

std::unique_ptr<Mac_PCInfoCollection> Mac_PCInfoCollection::initWithFileName(const std::string& fileName,
                                                                             const std::string& appName,
                                                                             const char* version) {
  std::unique_ptr<Mac_PCInfoCollection> self(new Mac_PCInfoCollection);
  self->fileName_ = fileName;
  self->appName_ = appName;
  self->version_ = version ? version : "";
  switch (loadSurveyBundle(self->libBundle_)) {
    case SurveyLookup::NoContainer: return nullptr;
    case SurveyLookup::Absent:
    // These two go on with libBundle_ empty: count files still work, and only
    // writeAppInfoForUpdateInterval answers false.
    case SurveyLookup::Refused: break;
    case SurveyLookup::Loaded:
      if (!self->libBundle_.calls.KQPLM_isSupported(OptionMask)) return nullptr;
      break;
  }
  std::string today = currentDateString();
  if (today.empty()) return nullptr;
  // Today counts as the first date until readCountFile finds an older record; with no file yet, it
  // is what gets written.
  self->dataDic_["FirstTime"] = CollectionData{CollectionData::kFirstTime, 0, today};
  if (version) self->dataDic_["Version"] = CollectionData{CollectionData::kVersion, 0, std::string(version)};
  self->isInit_ = true;
  return self;
}

bool Mac_PCInfoCollection::setCount(uint64_t count, const std::string& tag, uint64_t mcount) {
  if (!isInit_ || tag.empty()) return false;
  // The entry may be new or hold another type, so type, number and text are all set; a text stored
  // under this tag is replaced by the count.
  CollectionData& item = dataDic_[tag];
  item.type = CollectionData::kCount;
  // mcount is an upper bound: 12 with mcount 10 stores 10.
  item.number = count < mcount ? count : mcount;
  item.text.reset();
  return true;
}

bool Mac_PCInfoCollection::setString(const char* text, const char* tag) {
  // A null text is a request to clear, whereas an empty string is refused and leaves the item as
  // it was.
  if (!isInit_ || !tag || !*tag || (text && !*text)) return false;
  CollectionData& item = dataDic_[tag];
  item.type = CollectionData::kText;
  item.number = 0;
  if (text)
    item.text = std::string(text);
  else
    item.text.reset();
  return true;
}

const CollectionData* Mac_PCInfoCollection::FindCollectionData(const std::string& tag, int type) const {
  auto found = dataDic_.find(tag);
  // The type has to match as well, so asking for a text tag as a count gives null, which GetCount
  // turns into 0.
  return found != dataDic_.end() && found->second.type == type ? &found->second : nullptr;
}

uint64_t Mac_PCInfoCollection::GetCount(const char* tag) const {
  const CollectionData* item = tag ? FindCollectionData(tag, CollectionData::kCount) : nullptr;
  return item ? item->number : 0;
}

std::string Mac_PCInfoCollection::GetString(const char* tag) const {
  const CollectionData* item = tag ? FindCollectionData(tag, CollectionData::kText) : nullptr;
  return item && item->text ? *item->text : std::string();
}

std::string Mac_PCInfoCollection::counterFolderPath() { return ensureCountFolder(); }

bool Mac_PCInfoCollection::readCountFile(const std::string& fileName, const std::string& folderPath) {
  if (folderPath.empty() || !isSafeCountFileName(fileName)) return false;
  XmlElements elements;
  switch (readCountDocument(velmora::platform::appendingPathComponent(folderPath, fileName), elements)) {
    // No file is the normal first run: success, with the seeded items kept.
    case CountFileRead::Missing: return true;
    case CountFileRead::Bad: return false;
    case CountFileRead::Ok: break;
  }
  // The date is checked before dataDic_ is touched, so a file without one changes nothing.
  const std::string firstTime = readFirstCountDate(elements);
  if (firstTime.empty()) return false;
  dataDic_["FirstTime"] = CollectionData{CollectionData::kFirstTime, 0, firstTime};
  for (auto& [name, text] : elements) {
    if (isCountFileElement(name)) continue;  // the version item is the handle's
    // Count keys win when a name is in both sets, names in neither are skipped, and of repeated
    // elements the last one stays.
    if (targetCountKeys.count(name)) {
      dataDic_[name] = CollectionData{CollectionData::kCount, readStoredCount(text), std::nullopt};
    } else if (targetStrKeys.count(name)) {
      dataDic_[name] = CollectionData{CollectionData::kText, 0, text};
    }
  }
  return true;
}

bool Mac_PCInfoCollection::writeCountFile(const std::string& fileName, const std::string& folderPath) const {
  if (folderPath.empty() || !isSafeCountFileName(fileName)) return false;
  XmlElements elements;
  // The date and version lead the file; the loop below skips both so they are not written twice.
  for (const char* fixed : {"FirstTime", "Version"}) {
    auto found = dataDic_.find(fixed);
    if (found != dataDic_.end()) elements.emplace_back(fixed, found->second.text.value_or(""));
  }
  for (const auto& [tag, item] : dataDic_) {
    if (tag == "FirstTime" || tag == "Version") continue;
    if (item.type == CollectionData::kCount)
      elements.emplace_back(tag, std::to_string(item.number));
    else if (item.text)
      elements.emplace_back(tag, *item.text);
  }
  return writeCountDocument(velmora::platform::appendingPathComponent(folderPath, fileName), elements);
}

std::optional<std::string> Mac_PCInfoCollection::CreateNwpString() const {
  const CollectionData* first = FindCollectionData("FirstTime", CollectionData::kFirstTime);
  if (!first || !first->text) return std::nullopt;
  const CollectionData* version = FindCollectionData("Version", CollectionData::kVersion);
  std::vector<SurveyCount> counts;
  std::vector<SurveyText> texts;
  for (const auto& [tag, item] : dataDic_) {
    // buildSurveyText writes tags unescaped, so a name that is not valid XML would break the
    // markup.
    if (!isValidXmlName(tag)) continue;
    if (item.type == CollectionData::kCount)
      counts.push_back({tag, static_cast<uint32_t>(item.number)});
    else if (item.type == CollectionData::kText && item.text)
      texts.push_back({tag, *item.text});
  }
  std::optional<std::string> versionText;
  if (version && version->text) versionText = *version->text;
  return buildSurveyText(fileName_, *first->text, versionText, counts, texts);
}

bool Mac_PCInfoCollection::writeAppInfoForUpdateInterval() const {
  if (!libBundle_) return false;
  std::optional<std::string> text = CreateNwpString();
  if (!text) return false;
  return libBundle_.calls.KQPLM_writeAppInfoWithContents(text->c_str(), appName_.c_str(), OptionMask) != 0;
}

}  // namespace velmora::admutil
