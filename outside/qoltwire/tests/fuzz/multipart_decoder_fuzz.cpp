// Multipart decoder of the QOLT wire protocol: the boundary from a hostile Content-Type, then a
// hostile body fed whole and in pieces. Both feedings must decode the same parts with the same
// outcome, and every part must hand on exactly its Content-Length bytes.
// Input: byte 0 chooses the piece size, then the Content-Type value up to the first '\n', then the
// body.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "qoltwire/multipart.h"

namespace {

using velmora::qoltwire::MultipartDecoder;

// Runs one fuzz input through the multipart decoder twice and aborts when the results disagree.
// The entry point cuts the input into piece size, Content-Type and body; decode() builds a fresh
// decoder for each feeding, and the Recorder it reports to checks the order of the callbacks while
// keeping what they deliver. The two Recorders share nothing, so their contents can be compared
// part by part afterwards. Failures go through abort(), which the fuzzer takes as a crash and
// keeps the input for.
void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

struct Recorder : velmora::qoltwire::PartHandler {
  struct Part {
    velmora::qoltwire::PartInfo info;
    std::string body;
    bool ended = false;
  };
  std::vector<Part> parts;
  bool open = false;

  bool onPartBegin(const velmora::qoltwire::PartInfo& info) override {
    check(!open, "part begins while another is open");
    parts.push_back({info, {}, false});
    open = true;
    return true;
  }
  bool onPartData(const char* data, size_t size) override {
    check(open, "data outside a part");
    parts.back().body.append(data, size);
    // Checked after each append, so an overrun aborts in the call that caused it, even when the
    // part never ends.
    check(parts.back().body.size() <= parts.back().info.length, "more data than Content-Length");
    return true;
  }
  bool onPartEnd() override {
    check(open, "end outside a part");
    check(parts.back().body.size() == parts.back().info.length, "part ends short of its length");
    parts.back().ended = true;
    open = false;
    return true;
  }
};

MultipartDecoder::Status decode(const std::string& boundary, std::string_view body, size_t piece,
                                Recorder& rec) {
  velmora::qoltwire::DecoderLimits limits;
  limits.maxPartBytes = 1u << 20;
  limits.maxParts = 1000;
  MultipartDecoder decoder(boundary, rec, limits);
  MultipartDecoder::Status s = decoder.status();
  // The step must stay above zero or the loop would not advance. For an empty body the loop feeds
  // nothing, and the status returned is the one the decoder had when built.
  if (piece == 0) piece = body.size() ? body.size() : 1;
  for (size_t at = 0; at < body.size() && s == MultipartDecoder::Status::NeedMore; at += piece) {
    size_t n = std::min(piece, body.size() - at);
    s = decoder.feed(body.data() + at, n);
  }
  check(decoder.partCount() == rec.parts.size(), "part count");
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  size_t piece = data[0] % 17;  // 0: whole
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  size_t eol = rest.find('\n');
  if (eol == std::string_view::npos) return 0;
  std::string boundary = velmora::qoltwire::boundaryFromContentType(rest.substr(0, eol));
  if (boundary.empty()) return 0;
  check(boundary.size() <= 70, "boundary bounded");
  std::string_view body = rest.substr(eol + 1);

  Recorder whole, pieces;
  auto s1 = decode(boundary, body, 0, whole);
  // Zero would feed the whole body again and compare nothing new, so it becomes 1: a first byte of
  // 34 gives 34 % 17 = 0 and a body fed byte by byte.
  auto s2 = decode(boundary, body, piece ? piece : 1, pieces);
  check(s1 == s2, "same status whole and in pieces");
  check(whole.parts.size() == pieces.parts.size(), "same parts whole and in pieces");
  // Unfinished parts count too: a body cut inside a part must leave the same bytes and the same
  // ended flag in both.
  for (size_t i = 0; i < whole.parts.size(); ++i) {
    const auto& a = whole.parts[i];
    const auto& b = pieces.parts[i];
    check(a.info.name == b.info.name && a.info.contentType == b.info.contentType &&
              a.info.length == b.info.length && a.info.contentRange == b.info.contentRange &&
              a.body == b.body && a.ended == b.ended,
          "same part whole and in pieces");
    check(!a.info.name.empty(), "part has a name");
  }
  return 0;
}
