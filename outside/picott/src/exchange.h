#pragma once
// What one SendCommand does, whatever carries the bytes (HTTP or USB): the request body as a
// stream (command document, then application data and file chunks as multipart parts), the answer
// parts as they arrive, the callbacks, the cancel check and the answer time-out.
//
// Callbacks (tagPICOTT_CALLBACK_INFO):
//   kind 4 (send progress): while the request is sent, the percentage of the body sent so far
//     (0-100) is written into the uint32_t that pArg1 points at, then the callback is called; at
//     most every 100 ms, and once more at 100.
//   kind 2 (response wait) and 8 (expected-response wait): with each interim answer as it
//     arrives, and with a null answer at least every 100 ms while the request is sent and nothing
//     arrives; kind 2 first.
//   kind 1 (data size): with each final answer that carries "qolt:datasize", as soon as its
//     document has arrived and before its application data are read.
// Time: an exchange whose caller waits for no interim answer (no kind 2 or 8 callback) ends with
// the answer time-out once that time has passed since the request was sent, whatever trickles in
// meanwhile. One that waits for interim answers may take longer: there the answer time-out counts
// the time without progress (a completed part or 64 KiB moved), and the overall limit bounds the
// whole exchange. While the request is sent, progress counts in both kinds.
// Size: status and capability answers are held to a few MiB and carry no application data; every
// answer is held to the answer size limit, and a length announced beyond the limit is refused at
// once, before its bytes are read.
// A non-zero result of kind 1, 2 or 4 stops the exchange with PICOTT_E_CANCELLED, as does a
// cancel check that answers non-zero (polled at least every 100 ms). A non-zero result of kind 8
// means the answer the caller waits for is here: the exchange ends at once with success, and the
// interim answer in hand (with a null answer: the latest interim answer) is the one answer
// returned; the final answer is not waited for. Before any interim answer has arrived it stops
// the exchange like the other kinds, as there is nothing to return.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cmdspec_tree.h"
#include "qoltwire/command_document.h"
#include "qoltwire/multipart.h"
#include "settings.h"
#include "velmora/qolt_transport.h"

namespace velmora::picott {

using Clock = std::chrono::steady_clock;

// Stop code of an exchange ended by the expected-response wait. Not a transport code: the carriers
// pass it up like any other stop code and SendCommand turns it into success.
inline constexpr unsigned kStopExpectedAnswer = 0x100;

// The request body, produced in pieces without holding a data file in memory.
class RequestBody {
 public:
  // 0, 6 (bad record), 7, or 13 (data file unreadable).
  unsigned build(const tagCmdSpec& request, const std::string& commandXml);
  ~RequestBody();

  const std::string& boundary() const { return boundary_; }
  uint64_t size() const { return size_; }
  uint64_t sent() const { return offset_; }
  bool finished() const { return offset_ == size_; }
  // Copies up to `room` bytes; 0 at the end. Sets failed() when the data file cannot be read.
  size_t read(char* out, size_t room);
  bool failed() const { return failed_; }
  // A body of at most `limit` bytes that holds no file data, read whole into out (so that it can go
  // out in the send that carries the headers); false, with nothing read, for any other body.
  bool readWhole(std::string& out, uint64_t limit);

 private:
  struct Segment {
    std::string text;                       // owned bytes, or
    const unsigned char* memory = nullptr;  // lent bytes, or
    uint64_t fileOffset = 0;                // a range of the data file
    uint64_t length = 0;
    enum Kind { Text, Memory, File } kind = Text;
  };
  void addText(std::string text);

  std::string boundary_ = velmora::qoltwire::makeBoundary();
  std::vector<Segment> segments_;
  FILE* file_ = nullptr;
  uint64_t size_ = 0;
  uint64_t offset_ = 0;
  size_t segment_ = 0;
  uint64_t segmentOffset_ = 0;
  bool failed_ = false;
};

struct FinalAnswer {
  AnswerRecord record;
  unsigned headerCode = 0;  // a record that cannot be handed out: reported by finish()
  AnswerData appData;
};

class Exchange : public velmora::qoltwire::PartHandler {
 public:
  // operation: that of the request, which decides how large its answer may be.
  Exchange(const tagConnectInfo& connection, const TransportSettings& settings,
           const tagPICOTT_CALLBACK_INFO* callbacks, unsigned callbackCount,
           std::vector<velmora::qoltwire::Namespace> namespaces, const std::string& operation);

  // Called by the carrier as often as it can (at least every 100 ms): cancel check, progress and
  // idle callbacks, the answer time-out. 0 to go on, else the code that ends the exchange.
  unsigned poll(const RequestBody& body);
  // How long the carrier may wait for its sockets before the next poll is due.
  std::chrono::milliseconds untilNextPoll(const RequestBody& body) const;

  // The answer's multipart boundary; false when the answer is not multipart.
  bool beginAnswer(const std::string& contentType);
  // Answer bytes; 0 to go on, else the code that ends the exchange (8 malformed or too large,
  // 9 stopped by a callback).
  unsigned feed(const char* data, size_t size);
  // The most answer bytes it takes.
  uint64_t answerLimit() const { return answerLimit_; }
  // Whether the caller waits for interim answers (callbacks of kind 2 or 8), which it is handed
  // as they arrive.
  bool waitsForInterim() const { return waitsForInterim_; }
  // Whether the final delimiter has arrived.
  bool answerComplete() const;
  // A length the answer announces (HTTP Content-Length) before its bytes: 0 to go on, else 8.
  unsigned announced(uint64_t length);
  // The exchange moved on (started, a part completed): resets the answer time-out.
  void activity() {
    lastActivity_ = Clock::now();
    bytesSinceActivity_ = 0;
  }
  // Bytes moved in either direction. They reset the answer time-out only once enough of them have
  // come together, so that a peer dripping a byte now and then cannot hold the exchange open.
  void progress(uint64_t bytes) {
    if ((bytesSinceActivity_ += bytes) >= kProgressBytes) activity();
  }
  static constexpr uint64_t kProgressBytes = 64 * 1024;

  // Converts the collected answers (or the expected interim answer); 0, 7 or 8 (no final
  // answer).
  unsigned finish(tagCmdSpec** answers, unsigned* answerCount);
  // The code already decided by a callback, cancel or malformed answer (0 when none).
  unsigned stopCode() const { return stopCode_; }

 private:
  bool onPartBegin(const velmora::qoltwire::PartInfo& part) override;
  bool onPartData(const char* data, size_t size) override;
  bool onPartEnd() override;

  // interim owns answer (null with a null answer).
  unsigned callWait(AnswerRecord* interim);
  unsigned callKind(uint32_t kind, tagCmdSpec* answer);
  unsigned cancelledBy(uint32_t kind, unsigned result);
  // Asks the connection's cancel check; when it answers non-zero the exchange is stopped (true).
  bool cancelAsked();
  unsigned dispatchDocument(bool interim);

  bool answerTimedOut(const RequestBody& body, Clock::time_point now);

  tagConnectInfo connection_;
  TransportSettings settings_;
  bool waitsForInterim_ = false;
  uint64_t answerLimit_ = 0;  // the whole answer body
  bool dataAllowed_ = true;   // whether the answer may carry application data
  std::vector<tagPICOTT_CALLBACK_INFO> callbacks_;
  std::vector<velmora::qoltwire::Namespace> namespaces_;
  std::unique_ptr<velmora::qoltwire::MultipartDecoder> decoder_;

  enum class Part { None, Interim, Response, AppData } part_ = Part::None;
  std::string document_;
  std::vector<FinalAnswer> answers_;
  std::optional<AnswerRecord> lastInterim_;
  std::optional<AnswerRecord> expected_;  // set when kind 8 ended the exchange
  uint64_t received_ = 0;
  uint64_t interimCount_ = 0;
  unsigned stopCode_ = 0;
  uint64_t bytesSinceActivity_ = 0;

  const Clock::time_point started_ = Clock::now();
  std::optional<Clock::time_point> requestSent_;
  Clock::time_point lastActivity_ = Clock::now();
  Clock::time_point lastWaitCall_ = Clock::now();
  Clock::time_point lastProgressCall_ = Clock::now() - std::chrono::seconds(1);
  uint32_t lastProgress_ = UINT32_MAX;
  bool progressDone_ = false;
};

}  // namespace velmora::picott
