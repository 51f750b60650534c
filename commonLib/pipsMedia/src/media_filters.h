#pragma once
// Response filters of the media exchanges. Each adds one `get` reading its part of the answers;
// the records it fills are the plug-in's and go back through their release exports.

#include <string>
#include <string_view>
#include <vector>

#include "qoltseq/response_filter.h"
#include "qoltseq/response_writer.h"
#include "velmora/media_exchange.h"

// Base of the filters that collect every element of one name.
class CMediaResponseFilter : public CResponseFilter {
 public:
  using CResponseFilter::get;
  // The elements called `name` (ignoring case) at or below every top-level element of every
  // answer, in order: 30084 found, 43 none, 7600123 no answer held (nodes untouched).
  int getNodeSet(const char* name, std::vector<const tagXmlElemKeyValue*>& nodes) const;
};

// Every "qolt:calibration_info": 0 with a new array; 1 null argument, 10 none, 7 memory, 8 a level
// that is not a decimal number.
class CMediaCalibrationInfoFilter : public CMediaResponseFilter {
 public:
  using CMediaResponseFilter::get;
  virtual int get(calibrationInfo** info, unsigned long* count) const;
};

// Every "qolt:media_info": 0 with a new array; 6 null argument, 10 none, 1 memory.
class CMediaCapMediaInfoFilter : public CMediaResponseFilter {
 public:
  using CMediaResponseFilter::get;
  virtual int get(capmediainfo** info, unsigned long* count) const;
};

// The completion text of one job's "qolt:jobcompletion_info": 0; 6 null argument, 1 no answer,
// 10 no entry of the job, 11 its entry has no status.
class CMediaJobCompletionFilter : public CMediaResponseFilter {
 public:
  using CMediaResponseFilter::get;
  virtual int get(const char* jobDescription, std::string* status) const;
};

// "qolt:calibration_group" as a number: 0; 1 null argument or not a number, 10 none, 11 empty.
class CMediaCalibrationGroupFilter : public CResponseFilter {
 public:
  using CResponseFilter::get;
  virtual int get(unsigned int* group) const;
};

// "qolt:media_conversion_group" as a number: 0; 6 null argument, 10 none, 11 empty, 1 not a number.
class CMediaConversionGroupFilter : public CResponseFilter {
 public:
  using CResponseFilter::get;
  virtual int get(unsigned int* group) const;
};

// "qolt:mit_format_version" into a buffer of *size bytes: 0; 6 null argument, 10 none, 11 empty,
// 9 too small (*size the size needed).
class CMediaMitFormatVersionFilter : public CResponseFilter {
 public:
  using CResponseFilter::get;
  virtual int get(char* buffer, unsigned int* size) const;
};

// Per top-level element of the first answer, its first "qolt:support_data_format" split at
// commas: 0; 1 null argument, 10 none, 7 memory.
class CMediaOperationFormatFilter : public CResponseFilter {
 public:
  using CResponseFilter::get;
  virtual int get(tagOPERATION_FORMAT_CAP** formats, unsigned int* count) const;
};

// The first answer as XML text (new[]): 0; 1 null argument or memory, 8 no answer, else the
// transport's mapped code.
class CMediaPopHeaderFilter : public CResponseFilter {
 public:
  using CResponseFilter::get;
  virtual int get(unsigned char** text, unsigned long* size) const;
};

// Attribute "jobID" of the first "qolt:jobinfo": 0; 8 none.
class CMediaJobInfoFilter : public CResponseFilter {
 public:
  using CResponseFilter::get;
  virtual int get(std::string& jobId) const;
};

// The application data of all answers joined (malloc; the caller frees): 0; 1 null argument or
// memory, 8 no answer, 10 no data, 7 more than maxJoinedAppDataBytes().
class CMediaApplicationDataFilter : public CResponseFilter, public CResponseWriter {
 public:
  using CResponseFilter::get;
  virtual int get(unsigned char** data, unsigned long* size) const;
  // The same data as pieces that point into the held answers (no copy): the same codes, and
  // valid while the filter keeps its answers.
  int pieces(std::vector<std::string_view>* parts, unsigned long* size) const;
};

// Splits text at separator into the entry's values and count: 0; 6 null argument, 1 NUL separator,
// 11 no field, 7 memory (the fields copied so far stay in the entry).
int GetSeparatedValue(const char* text, char separator, tagOPERATION_FORMAT_CAP* entry);
