#pragma once
// The XML work of the HMN file: one medium's full and short names per language.

#include <string>

#include "media_file_parser.h"
#include "velmora/media_hmn.h"

class CXmlpxdWrapper;

class CHmnParser : public CMediaFileParser {
 public:
  using CMediaFileParser::CMediaFileParser;
  ~CHmnParser() override = default;

  // Every pair of language code and name (short names win); 0 or a status.
  virtual int ReadFile(const char* path, sMediaNames* names) const;
  // One name per known language: 0, or 4 when the file has no short names; other statuses fail.
  int GetDataFromFile(const char* path, hmnData* data) const;
  // Up to 32 pairs of language code and name; 0 or a status.
  int GetDataFromFile2(const char* path, hmnData2* data) const;
  int SetMediaNames(void** items, unsigned long count, hmnData* data) const;
  bool SetMediaName(const char* name, const char* code, hmnData* data) const;

  // Rewrites the names of the asked languages and removes the short names inside the rewritten
  // items; `*flags` in: languages asked, out: languages written.
  int WriteDataToFile(const char* path, const hmnData* data, unsigned int* flags) const;
  // Replaces the full name and the short name (cut to 80 bytes) of each listed language.
  int ModifyMediaNames(const char* path, const sMediaNames* names) const;
  int AppendMediaNameItem(void* parent, const char* name, const char* code) const;

  // The first element of that name anywhere in the document whose "language" equals `code`
  // ignoring case; the handle is the caller's. 0, 4 none, or a status.
  int FindByLanguage(void* document, const char* elementName, const char* code, void** element) const;

 private:
  class NameNodes;
  int readFormatVersion(const void* document, std::string& version, bool* present) const;
  int nameOf(const NameNodes& nodes, unsigned long index, std::string& code, std::string& name) const;
  template <class Version, class Begin, class Add>
  int walkNames(const char* path, Version version, Begin begin, Add add, unsigned long limit) const;
  int setName(void* element, const char* name) const;
};

// Replaces the text of the first short name of the language with `name`, cut to maxBytes bytes
// on a character boundary; a language without a short name is left alone (0).
int modifyShortName(void* document, CXmlpxdWrapper* xml, const char* code, const char* name,
                    unsigned long maxBytes);
