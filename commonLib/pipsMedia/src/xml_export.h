#pragma once
// The common steps of the media exports that read or write an XML file.

#include "comlog/comlog.h"
#include "media_codes.h"
#include "xmlpxdWrapper/xmlpxd_wrapper.h"

namespace velmora::pipsmedia {

// Binds the XML parser for one export call; false, with the export's own log text, when it
// cannot be bound.
inline bool bindXmlParser(CXmlpxdWrapper& xml, const char* failure) {
  if (xml.Initialize()) return true;
  COMLOG_E(codes::kFailure, "%s", failure);
  return false;
}

// What one reader export logs besides "parameter error" and "fail xmlparser initiallize".
struct ReaderTexts {
  const char* name;      // "<name> sequence start success", "<name> end (result = %lu)"
  const char* noMemory;  // the record could not be allocated
  const char* notRead;   // the file was not read; null: the parser logged it already
};

// Checks the arguments, binds the parser, makes a record and has `fill` read the file into it.
// The record is handed out when `accepted(status)`; otherwise it is freed with `release` and the
// result is `failure`, or the status itself when `failure` is 0.
template <class Record, class Make, class Fill, class Accept, class Release>
unsigned readIntoNewRecord(const char* path, Record** out, const ReaderTexts& texts, Make make, Fill fill,
                           Accept accepted, Release release, unsigned failure) {
  if (!path || !out) {
    COMLOG_E(codes::kParameterError, "parameter error");
    return codes::kParameterError;
  }
  COMLOG_D(0, "%s sequence start success", texts.name);
  CXmlpxdWrapper xml;
  if (!bindXmlParser(xml, "fail xmlparser initiallize")) return codes::kFailure;
  Record* record = make();
  if (!record) {
    COMLOG_E(codes::kNoMemory, "%s", texts.noMemory);
    return codes::kNoMemory;
  }
  unsigned result = codes::kDone;
  const unsigned status = fill(xml, record);
  if (accepted(status)) {
    *out = record;
  } else {
    if (texts.notRead) COMLOG_E(status, "%s", texts.notRead);
    release(record);
    result = failure != 0 ? failure : status;
  }
  COMLOG_D(0, "%s end (result = %lu)", texts.name, static_cast<unsigned long>(result));
  return result;
}

}  // namespace velmora::pipsmedia
