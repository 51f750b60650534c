#pragma once
// Reader and writer of the POP header file: the printer's media database version, product id,
// media count, database time and paper types.

#include "media_file_parser.h"
#include "velmora/media_pop_header.h"

class CPopHeaderParser : public CMediaFileParser {
 public:
  explicit CPopHeaderParser(CXmlpxdWrapper* wrapper) : CMediaFileParser(wrapper) {}
  ~CPopHeaderParser() override = default;

  // Fills header from the file: 0; 10 when items are missing, 11 when items are empty (their
  // fields stay zero); 1, 6 or 7 on failure, with the fields read so far left in place.
  int GetDataFromFile(const char* path, popHeader* header);
  // Updates the existing file in place from header: 0, 1, 6, or 8 unless it holds exactly one
  // "qolt:param_set".
  int WriteDataToFile(const char* path, const popHeader* header) const;
  // Creates one "qolt:papertype_info" for entry under the element list.
  int AppendPaperType(void* list, const paperData* entry) const;
};
