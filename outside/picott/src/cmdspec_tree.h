#pragma once
// Conversions between the command records of the transport interface and the wire document, and
// the ownership of answer records (calloc/strdup/malloc, released by freeAnswers).

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "qoltwire/command_document.h"
#include "velmora/qolt_transport.h"

namespace velmora::picott {

// The namespaces handed to SendCommand / CreateXMLfromCmdSpec; 6 for a bad array.
unsigned namespacesFrom(const tagXmlNameSpace* namespaces, unsigned long count,
                        std::vector<velmora::qoltwire::Namespace>& out);
// The common namespace to declare beside them: same host as the vendor namespace when given.
std::string commonNamespaceFor(const std::vector<velmora::qoltwire::Namespace>& namespaces);

// Reads a request record (texts must be terminated within their arrays, trees bounded);
// 0, or 6 for a malformed record, 7 when memory runs out.
unsigned documentFromRecord(const tagCmdSpec& record, velmora::qoltwire::Document& out);

// The XML text of a record; 0, 6 or 7.
unsigned xmlFromRecord(const tagCmdSpec& record, const std::vector<velmora::qoltwire::Namespace>& namespaces,
                       std::string& xml);

// Application data of an answer, received straight into the malloc'ed block that the answer record
// hands out: held once, never copied whole. Grows with the bytes that arrive.
class AnswerData {
 public:
  AnswerData() = default;
  ~AnswerData() { std::free(data_); }
  AnswerData(AnswerData&& other) noexcept;
  AnswerData& operator=(AnswerData&& other) noexcept;
  AnswerData(const AnswerData&) = delete;
  AnswerData& operator=(const AnswerData&) = delete;

  // False when memory runs out (what was held stays).
  bool append(const char* bytes, size_t size);
  size_t size() const { return size_; }
  // The block, trimmed to its size, now the caller's (null when empty).
  unsigned char* release();

 private:
  unsigned char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// Fills an answer record; the block of appData passes to the record. 0, 7, or 8 when a text does
// not fit the record.
unsigned recordFromDocument(const velmora::qoltwire::Document& doc, AnswerData* appData, tagCmdSpec& out);

void freeRecord(tagCmdSpec& record);
void freeAnswers(tagCmdSpec* answers, unsigned count);

// An answer record this side owns (released with freeRecord), until it is handed out.
class AnswerRecord {
 public:
  AnswerRecord() = default;
  ~AnswerRecord() { freeRecord(record_); }
  AnswerRecord(AnswerRecord&& other) noexcept;
  AnswerRecord& operator=(AnswerRecord&& other) noexcept;
  AnswerRecord(const AnswerRecord&) = delete;
  AnswerRecord& operator=(const AnswerRecord&) = delete;

  tagCmdSpec& get() { return record_; }
  const tagCmdSpec& get() const { return record_; }
  // The record, now the caller's; this one is left empty.
  tagCmdSpec release();

 private:
  tagCmdSpec record_{};
};

// What reading one answer document gave: false when the document is not a well-formed answer
// within the limits (error says why). Otherwise out holds its parameters, and headerCode is 0, or 8
// when its service or operation does not fit the record (the parameters are there all the same).
struct ReadAnswer {
  bool parsed = false;
  unsigned headerCode = 0;
};
// Reads the document straight into the record, as recordFromDocument would fill it from the
// Document parseDocument reads; std::bad_alloc when memory runs out.
ReadAnswer readAnswerRecord(std::string_view text,
                            const std::vector<velmora::qoltwire::Namespace>& namespaces,
                            const velmora::qoltwire::ParseLimits& limits, AnswerRecord& out,
                            std::string* error);

// The first parameter named exactly name, depth first, or null.
const tagXmlElemKeyValue* findParam(const tagCmdSpec& record, const char* name);

}  // namespace velmora::picott
