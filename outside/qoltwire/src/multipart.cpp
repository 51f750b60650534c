/*
 * Writes and reads multipart/mixed bodies in which each part states its length. The free functions
 * give the boundary and the text around the part bytes; the caller writes the bytes and the CRLF
 * that must follow them, since neither partOpen nor bodyClose starts with one. The decoder takes
 * input in chunks cut anywhere: feed runs a state machine from delimiter to headers to body and
 * back, and hands body bytes to the handler without collecting them. Once the status leaves
 * NeedMore it is final, and later calls to feed read nothing.
 */
#include "qoltwire/multipart.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <random>

namespace velmora::qoltwire {
namespace {

// Header names and tokens are ASCII: they are compared without regard to ASCII case, in place.
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Only text is folded, so the second argument must already be lower case; a capital in it would
// match nothing.
bool equalsIgnoringCase(std::string_view text, std::string_view lowercase) {
  return text.size() == lowercase.size() && std::equal(text.begin(), text.end(), lowercase.begin(),
                                                       [](char a, char b) { return asciiLower(a) == b; });
}

bool startsWithIgnoringCase(std::string_view text, std::string_view lowercase) {
  return text.size() >= lowercase.size() && equalsIgnoringCase(text.substr(0, lowercase.size()), lowercase);
}

size_t findIgnoringCase(std::string_view text, std::string_view lowercase, size_t from) {
  // The bound is a sum because text.size() - lowercase.size() would wrap when the key is longer
  // than the text.
  for (size_t at = from; at + lowercase.size() <= text.size(); ++at)
    if (equalsIgnoringCase(text.substr(at, lowercase.size()), lowercase)) return at;
  return std::string_view::npos;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Value of `key=` (key in lower case, found in any case) in a header value such as
// `inline; name="appdata"`; quotes removed.
std::string parameterOf(std::string_view value, std::string_view key) {
  size_t pos = 0;
  while ((pos = findIgnoringCase(value, key, pos)) != std::string_view::npos) {
    // A key counts only at the start of a word. In `filename="a"; name="b"` the search for name
    // first hits offset 4, inside filename, goes on from 8 and accepts offset 14.
    bool startsWord = pos == 0 || value[pos - 1] == ';' || value[pos - 1] == ' ' || value[pos - 1] == '\t';
    size_t eq = pos + key.size();
    if (startsWord && eq < value.size() && value[eq] == '=') {
      std::string_view rest = value.substr(eq + 1);
      if (!rest.empty() && rest.front() == '"') {
        // Backslash escapes are not interpreted: the value ends at the next quote. Without one the
        // result is empty, the same as for a missing parameter.
        size_t close = rest.find('"', 1);
        return close == std::string_view::npos ? std::string() : std::string(rest.substr(1, close - 1));
      }
      size_t stop = rest.find(';');
      return std::string(trimmed(rest.substr(0, stop)));
    }
    pos = eq;
  }
  return {};
}

// 70 characters is MIME's own limit; the set accepted here is narrower than MIME's. The lambda
// takes unsigned char because isalnum is undefined for negative values.
bool validBoundary(std::string_view b) {
  if (b.empty() || b.size() > 70) return false;
  return std::all_of(b.begin(), b.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '=' || c == '+';
  });
}

}  // namespace

std::string makeBoundary() {
  static constexpr char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // One generator per thread, seeded on first use, so concurrent callers share no state and need
  // no lock.
  thread_local std::mt19937_64 rng{std::random_device{}()};
  std::string out = "qolt-";
  // The range is inclusive and sizeof counts the terminating zero: 62 characters give a sizeof of
  // 63 and a last index of 61.
  std::uniform_int_distribution<size_t> pick(0, sizeof(kAlphabet) - 2);
  while (out.size() < 32) out.push_back(kAlphabet[pick(rng)]);
  return out;
}

std::string multipartContentType(std::string_view boundary) {
  return "multipart/mixed; boundary=" + std::string(boundary);
}

// Another media type, a missing boundary and one that validBoundary refuses all give an empty
// string.
std::string boundaryFromContentType(std::string_view contentType) {
  if (!startsWithIgnoringCase(trimmed(contentType), "multipart/mixed")) return {};
  std::string b = parameterOf(contentType, "boundary");
  return validBoundary(b) ? b : std::string();
}

// length must be the exact number of body bytes that follow, as the decoder finds the part's end
// by it. contentRange comes without its unit, for example `0-99/200`. The strings are written
// unescaped, so they must hold no quotes or line breaks.
std::string partOpen(std::string_view boundary, std::string_view name, std::string_view contentType,
                     uint64_t length, std::string_view contentRange) {
  std::string out;
  out.reserve(160 + boundary.size());
  out += "--";
  out += boundary;
  out += "\r\nContent-Disposition: inline; name=\"";
  out += name;
  out += "\"\r\nContent-Type: ";
  out += contentType;
  out += "\r\nContent-Length: ";
  out += std::to_string(length);
  if (!contentRange.empty()) {
    out += "\r\nContent-Range: bytes ";
    out += contentRange;
  }
  out += "\r\n\r\n";
  return out;
}

std::string bodyClose(std::string_view boundary) { return "--" + std::string(boundary) + "--\r\n"; }

MultipartDecoder::MultipartDecoder(std::string boundary, PartHandler& handler, DecoderLimits limits)
    : boundary_(std::move(boundary)), handler_(handler), limits_(limits) {
  // Built from the member, because the parameter has already been moved from.
  firstDelimiter_ = "--" + boundary_;
  nextDelimiter_ = "\r\n--" + boundary_;
  if (!validBoundary(boundary_)) fail("invalid boundary");
}

// The first failure sticks: a later one changes neither status nor message.
MultipartDecoder::Status MultipartDecoder::fail(std::string message) {
  if (status_ == Status::NeedMore) {
    status_ = Status::Malformed;
    error_ = std::move(message);
  }
  return status_;
}

// True means no mismatch so far, not a complete match, so callers compare matched_ with the
// literal's size. matched_ survives between calls, which lets a delimiter be split over chunks; it
// must be zero before a new literal is begun.
bool MultipartDecoder::matchLiteral(const std::string& literal, const char*& p, const char* end) {
  while (p < end && matched_ < literal.size()) {
    if (*p != literal[matched_]) return false;
    ++p;
    ++matched_;
  }
  return true;
}

bool MultipartDecoder::parseHeaders() {
  part_ = PartInfo{};
  bool haveLength = false;
  std::string_view all(headers_);
  // This also takes the last header's own CRLF, so the last line is the one for which find returns
  // npos below.
  all.remove_suffix(4);  // the blank line
  while (!all.empty()) {
    size_t eol = all.find("\r\n");
    std::string_view line = all.substr(0, eol);
    all = eol == std::string_view::npos ? std::string_view() : all.substr(eol + 2);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return fail("header line without colon"), false;
    std::string_view key = trimmed(line.substr(0, colon));
    std::string_view value = trimmed(line.substr(colon + 1));
    if (equalsIgnoringCase(key, "content-disposition")) {
      part_.name = parameterOf(value, "name");
    } else if (equalsIgnoringCase(key, "content-type")) {
      part_.contentType = std::string(value);
    } else if (equalsIgnoringCase(key, "content-length")) {
      uint64_t n = 0;
      auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
      // The whole value must be digits: `12x` stops short of the end, and a number beyond 64 bits
      // sets ec.
      if (ec != std::errc() || ptr != value.data() + value.size() || value.empty())
        return fail("bad Content-Length"), false;
      part_.length = n;
      haveLength = true;
    } else if (equalsIgnoringCase(key, "content-range")) {
      // A range in another unit is ignored, not refused, as are unknown headers.
      if (startsWithIgnoringCase(value, "bytes ")) part_.contentRange = std::string(trimmed(value.substr(6)));
    }
  }
  // The length is mandatory because the body is never searched for the boundary.
  if (!haveLength) return fail("part without Content-Length"), false;
  if (part_.length > limits_.maxPartBytes) return fail("part larger than allowed"), false;
  if (part_.name.empty()) return fail("part without name"), false;
  return true;
}

MultipartDecoder::Status MultipartDecoder::feed(const char* data, size_t size) {
  const char* p = data;
  const char* end = data + size;
  // Each pass consumes at least one byte or ends the loop, so it cannot spin.
  while (status_ == Status::NeedMore && p < end) {
    switch (state_) {
      case State::Preamble: {
        // Leading blank lines are tolerated; anything else must be the first delimiter.
        if (matched_ == 0 && (*p == '\r' || *p == '\n')) {
          ++p;
          if (++preambleSeen_ > limits_.maxPreambleBytes) return fail("preamble too long");
          break;
        }
        if (!matchLiteral(firstDelimiter_, p, end)) return fail("body does not start with the boundary");
        if (matched_ == firstDelimiter_.size()) {
          matched_ = 0;
          tail_.clear();
          state_ = State::DelimiterTail;
        }
        break;
      }
      case State::DelimiterTail: {
        tail_.push_back(*p++);
        if (tail_.size() < 2) break;
        if (tail_ == "--") {
          state_ = State::Epilogue;
          // Done is set at the second dash; the CRLF that bodyClose writes after it is not read.
          status_ = Status::Done;
        } else if (tail_ == "\r\n") {
          // Checked only when another part opens, so exactly maxParts parts followed by the
          // closing delimiter pass.
          if (parts_ >= limits_.maxParts) return fail("too many parts");
          headers_.clear();
          state_ = State::Headers;
        } else {
          return fail("bad delimiter");
        }
        break;
      }
      case State::Headers: {
        // Copy up to the end of the header block, bounded.
        while (p < end) {
          // Copying byte by byte stops right behind the blank line and leaves the first body byte
          // for the next state.
          headers_.push_back(*p++);
          if (headers_.size() > limits_.maxHeaderBytes) return fail("part headers too long");
          if (headers_.size() >= 4 && headers_.compare(headers_.size() - 4, 4, "\r\n\r\n") == 0) break;
        }
        // The loop also ends when the chunk runs out; then the partial block stays in headers_
        // until the next feed.
        if (headers_.size() < 4 || headers_.compare(headers_.size() - 4, 4, "\r\n\r\n") != 0) break;
        if (!parseHeaders()) return status_;
        ++parts_;
        if (!handler_.onPartBegin(part_)) return status_ = Status::Stopped;
        remaining_ = part_.length;
        matched_ = 0;
        // An empty part is finished here, since the Body state would run only once more input
        // arrived and would then report zero bytes.
        if (remaining_ == 0) {
          if (!handler_.onPartEnd()) return status_ = Status::Stopped;
          state_ = State::BodyEnd;
        } else {
          state_ = State::Body;
        }
        break;
      }
      case State::Body: {
        // The minimum is taken in 64 bits, so a large remainder is not cut before the comparison.
        // With 10 bytes left and chunks of 6, the handler gets 6, then 4.
        size_t n = size_t(std::min<uint64_t>(remaining_, uint64_t(end - p)));
        if (!handler_.onPartData(p, n)) return status_ = Status::Stopped;
        p += n;
        remaining_ -= n;
        if (remaining_ == 0) {
          if (!handler_.onPartEnd()) return status_ = Status::Stopped;
          matched_ = 0;
          state_ = State::BodyEnd;
        }
        break;
      }
      case State::BodyEnd: {
        // The delimiter must follow the counted bytes directly, so boundary text inside a body is
        // plain data.
        if (!matchLiteral(nextDelimiter_, p, end)) return fail("part body longer than its Content-Length");
        if (matched_ == nextDelimiter_.size()) {
          matched_ = 0;
          tail_.clear();
          state_ = State::DelimiterTail;
        }
        break;
      }
      case State::Epilogue: p = end; break;
    }
  }
  // NeedMore after the last chunk means the body was cut short; only Done marks a complete one.
  return status_;
}

}  // namespace velmora::qoltwire
