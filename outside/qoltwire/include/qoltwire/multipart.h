#pragma once
// Multipart framing of the QOLT wire protocol (see wire_protocol.h): writing part headers and an
// incremental, bounded reader that hands part bodies on in pieces as they arrive.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::qoltwire {

// A fresh random boundary of 32 characters that cannot occur in a part header.
std::string makeBoundary();

// "multipart/mixed; boundary=<boundary>".
std::string multipartContentType(std::string_view boundary);

// The boundary of a multipart/mixed Content-Type value; empty when it has none or an unusable one.
std::string boundaryFromContentType(std::string_view contentType);

// Delimiter and headers that open a part of `length` bytes; write the body after it, then
// partClose(). contentRange, when not empty, is sent as "Content-Range: bytes <contentRange>".
std::string partOpen(std::string_view boundary, std::string_view name, std::string_view contentType,
                     uint64_t length, std::string_view contentRange = {});
inline constexpr std::string_view partClose() { return "\r\n"; }
// The final delimiter.
std::string bodyClose(std::string_view boundary);

struct PartInfo {
  std::string name;  // Content-Disposition name
  std::string contentType;
  uint64_t length = 0;       // Content-Length
  std::string contentRange;  // "<first>-<last>/<total>" or empty
};

struct DecoderLimits {
  size_t maxHeaderBytes = 8192;
  uint64_t maxPartBytes = 1ull << 30;
  uint64_t maxParts = 100000;
  size_t maxPreambleBytes = 1024;
};

// Receives the parts. A false answer stops decoding (feed then reports Stopped).
class PartHandler {
 public:
  virtual ~PartHandler() = default;
  virtual bool onPartBegin(const PartInfo& part) = 0;
  virtual bool onPartData(const char* data, size_t size) = 0;
  virtual bool onPartEnd() = 0;
};

class MultipartDecoder {
 public:
  enum class Status { NeedMore, Done, Malformed, Stopped };

  MultipartDecoder(std::string boundary, PartHandler& handler, DecoderLimits limits = {});

  // Consumes bytes; after Done the rest (the epilogue) is ignored.
  Status feed(const char* data, size_t size);
  Status status() const { return status_; }
  const std::string& error() const { return error_; }
  uint64_t partCount() const { return parts_; }

 private:
  enum class State { Preamble, DelimiterTail, Headers, Body, BodyEnd, Epilogue };
  Status fail(std::string message);
  bool parseHeaders();
  bool matchLiteral(const std::string& literal, const char*& p, const char* end);

  std::string boundary_;
  std::string firstDelimiter_;  // "--" boundary
  std::string nextDelimiter_;   // "\r\n--" boundary
  PartHandler& handler_;
  DecoderLimits limits_;
  State state_ = State::Preamble;
  Status status_ = Status::NeedMore;
  std::string error_;
  size_t matched_ = 0;  // bytes of the current literal matched so far
  size_t preambleSeen_ = 0;
  std::string tail_;  // the two bytes after a delimiter
  std::string headers_;
  PartInfo part_;
  uint64_t remaining_ = 0;
  uint64_t parts_ = 0;
};

}  // namespace velmora::qoltwire
