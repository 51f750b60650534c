#pragma once
// The XML work of the HMI file: what one medium allows when printing on it, read into the basic
// or the extended record, written back from the basic record, and the default print quality of
// one combination of settings. Results are those of CMediaFileParser unless said otherwise.

#include <string>

#include "media_file_parser.h"
#include "velmora/media_hmi.h"

class CHmiParam;

class CHmiParser : public CMediaFileParser {
 public:
  using CMediaFileParser::CMediaFileParser;
  ~CHmiParser() override = default;

  // ---- Basic record ----
  // Fills a zeroed record; the first step that does not succeed ends the reading (4: an element
  // from there on is absent, which callers accept).
  unsigned GetDataFromFile(const char* path, hmiData* data) const;
  unsigned ParsePrintColorMode(const void* element, printColorMode* entry) const;
  unsigned ParseBorderlessPrint(const void* element, borderlessPrint* entry) const;
  unsigned ParsePrintPurpose(const void* element, printPurpose* entry) const;
  unsigned ParsePrintQuality(const void* element, printQuality* entry) const;

  // Writes the record into the existing file; the file changes as a whole or not at all.
  // 0, 1, 6, 8.
  unsigned WriteDataToFile(const char* path, const hmiData* data) const;
  unsigned WritePrintColorMode(void* parent, const printColorMode* entries, unsigned long count) const;
  unsigned WriteBorderlessPrint(void* parent, const borderlessPrint* entries, unsigned long count) const;
  unsigned WritePrintPurpose(void* parent, const printPurpose* entries, unsigned long count) const;
  unsigned WritePrintQuality(void* parent, const printQuality* entries, unsigned long count) const;

  static bool ConvertMediumCategory(const char* text, unsigned char* category);
  // Joins the texts with commas; false for no texts or a null one.
  static bool ConnectStrings(const char** texts, unsigned int count, std::string& joined);

  // ---- Extended record (calloc / strdup; released through CHmiSweeper) ----
  // 0, 6, 7 or 8.
  unsigned GetDataFromFileEx(const char* path, tagHMI_DATA_EX* data) const;
  // Its steps over the read document; what they fill is released by the caller on a failure.
  unsigned ParseMediumFieldsEx(const void* doc, tagHMI_DATA_EX* built) const;
  unsigned ParsePrintColorModesEx(const void* doc, const char* path,
                                  velmora::pipsmedia::ScopedNodeList& modes, tagHMI_DATA_EX* built) const;
  unsigned ParseStringList(const void* element, tagPM_STRING_LIST* list, bool unconstrainedAllowed) const;
  unsigned ParsePrintColorModeEx(const void* element, tagPRINT_COLOR_MODE_EX* entry) const;
  unsigned ParseBorderlessPrintEx(const void* element, tagBORDERLESS_PRINT_EX* entry) const;
  unsigned ParsePrintPurposeEx(const void* element, tagPRINT_PURPOSE_EX* entry) const;
  unsigned ParsePrintQualityEx(const void* element, tagPRINT_QUALITY_EX* entry) const;
  // 10 when the available list is absent (nothing changed).
  unsigned ParsePrintQualityList(const void* element, const char* entryName, const char* availableName,
                                 tagPM_PRINTQUALITY_LIST* list) const;

  // ---- Default print quality ----
  // The child `childName` of `parent` typed `typeText` (else typed "all") when the parent's list
  // `availableName` offers `typeText`; the handle is the caller's. 0, 1, 2, 4.
  unsigned GetTargetElement(void* parent, const char* availableName, const char* typeText,
                            const char* childName, void** element) const;
  // 0, 1, 6, 8, 10 not offered, 11 empty default, 3001 file not readable.
  unsigned GetDefaultPrintQuality(const char* path, unsigned int colorMode, unsigned int borderless,
                                  unsigned int purpose, unsigned int* quality) const;

 private:
  // The names and maps of one level of the tree: its own "type", its list of the next level's
  // settings, and the elements of the next level.
  struct LevelNames {
    const CHmiParam& typeMap;
    const char* availableName;
    const CHmiParam& listMap;
    const char* childName;
    bool listOptional;
  };
  template <class Entry, class Child>
  unsigned parseLevel(const void* element, Entry* entry, const LevelNames& names,
                      unsigned (CHmiParser::*parseChild)(const void*, Child*) const) const;
  template <class Entry, class Child>
  unsigned parseLevelEx(const void* element, Entry* entry, const LevelNames& names,
                        unsigned (CHmiParser::*parseChild)(const void*, Child*) const,
                        const char* failure) const;
  unsigned writeDocument(const char* path, const hmiData& data) const;
  template <class Entry>
  unsigned rebuildLevel(void* parent, const Entry* entries, unsigned long count,
                        const LevelNames& names) const;
};
