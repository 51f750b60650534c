#pragma once
// Reads a printer's MIT map, the XML description of its MIT files, into item templates.

#include <vector>

#include "item_template.h"
#include "media_file_parser.h"

class CMitMapParser : public CMediaFileParser {
 public:
  using CMediaFileParser::CMediaFileParser;
  ~CMitMapParser() override = default;

  // 0 with `templates` replaced by one template per "/mit/param", in document order; 6 null path
  // or no XML binding; 3001 not a document; 8 no item or an item that breaks the map's rules.
  // Any failure leaves `templates` as it was.
  int GetDataFromFile(const char* path, std::vector<tagItemTemplate>& templates) const;

  int GetDataItemType(const char* word) const;
  int GetElementSigned(const char* word) const;
  int GetElementType(const char* word) const;

 private:
  int readParam(const void* node, tagItemTemplate& out) const;
};
