/*
 * Turns one command into a multipart byte stream and the multipart answer into records for the
 * caller, running the caller's callbacks on the way. A RequestBody is built first and then read in
 * pieces while poll() looks after cancelling, progress, idle callbacks and time limits.
 * beginAnswer() must come before feed(), which pushes bytes through the decoder into the onPart
 * handlers; a completed document passes through dispatchDocument() to the callbacks and then into
 * lastInterim_ or answers_. stopCode_ is shared by both directions: once it is set, poll() and
 * feed() return it without doing more. finish() comes last and hands the collected records over.
 */
#include "exchange.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "cmdspec_tree.h"
#include "logsink/logsink.h"
#include "qoltwire/wire_protocol.h"

namespace velmora::picott {
namespace {

// Also what keeps the chunk loop in build() moving: a record with a chunk size of 0 gets 64 KiB
// steps.
constexpr uint64_t kMinFileChunk = 64 * 1024;
// For one document; the answer limit applies as well, and the smaller of the two counts.
constexpr uint64_t kMaxDocumentBytes = 64ull << 20;
constexpr size_t kMaxFinalAnswers = 64;
// Interim answers of one exchange; each one also costs the caller's wait callbacks a pause.
constexpr uint64_t kMaxInterimAnswers = 10000;
// Buffers grow with the bytes that arrive, not with the length a part header claims.
constexpr uint64_t kMaxReserve = 1u << 20;
// Shared by the progress calls, the idle wait calls and untilNextPoll(), so that the carrier wakes
// as often as the callbacks fall due.
constexpr auto kTick = std::chrono::milliseconds(100);
// Status and capability answers are documents of some KiB; a printer sending more is not answering.
constexpr uint64_t kSmallAnswerBytes = 4u << 20;

bool answersAreSmall(const std::string& operation) {
  return operation == "GetStatus" || operation == "GetCapability";
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// RequestBody

RequestBody::~RequestBody() {
  // This also covers a build() that opened the file and then refused it, as that path returns
  // without closing.
  if (file_) std::fclose(file_);
}

// size_ must stay the sum of the segment lengths, because finished() compares the bytes read with
// it. The length is taken before the move, after which the string's size can't be relied on.
void RequestBody::addText(std::string text) {
  Segment s;
  s.length = text.size();
  s.text = std::move(text);
  size_ += s.length;
  segments_.push_back(std::move(s));
}

// Queues the segments in the order they go out. On a non-zero return the segments queued so far
// remain, without the closing delimiter, so such a body must not be sent.
unsigned RequestBody::build(const tagCmdSpec& request, const std::string& commandXml) {
  using namespace velmora::qoltwire;
  addText(partOpen(boundary_, kPartCommand, kXmlContentType, commandXml.size()) + commandXml +
          std::string(partClose()));
  if (request.appDataSize > 0) {
    if (!request.pAppData) return PICOTT_E_PARAMETER;
    addText(partOpen(boundary_, kPartAppData, kBinaryContentType, request.appDataSize));
    Segment data;
    data.kind = Segment::Memory;
    // Lent, not copied: the caller's buffer has to stay valid and unchanged until the body has
    // been read.
    data.memory = request.pAppData;
    data.length = request.appDataSize;
    segments_.push_back(data);
    size_ += data.length;
    addText(std::string(partClose()));
  }
  size_t pathLength = strnlen(request.appDataPath, sizeof(request.appDataPath));
  // No terminator within the field: fopen would read past its end.
  if (pathLength == sizeof(request.appDataPath)) return PICOTT_E_PARAMETER;
  if (pathLength > 0) {
    file_ = std::fopen(request.appDataPath, "rbe");
    struct stat st {};
    // A directory or a pipe is refused too, since the part headers and size_ are worked out from
    // st_size before a byte is read.
    if (!file_ || fstat(fileno(file_), &st) != 0 || !S_ISREG(st.st_mode)) {
      COMLOG_E(0, "picott: cannot read the data file %s", request.appDataPath);
      return PICOTT_E_DATA_FILE;
    }
    // Each chunk is its own part; very small chunk sizes are raised so the framing stays small.
    const uint64_t total = uint64_t(st.st_size);
    const uint64_t chunk = std::max<uint64_t>(request.appDataChunkSize, kMinFileChunk);
    // With 150000 bytes and a chunk of 65536 the ranges are 0-65535/150000, 65536-131071/150000
    // and 131072-149999/150000, the last one 18928 bytes long. An empty file yields no part, which
    // also keeps first + length - 1 from wrapping below zero.
    for (uint64_t first = 0; first < total; first += chunk) {
      uint64_t length = std::min(chunk, total - first);
      std::string range =
          std::to_string(first) + "-" + std::to_string(first + length - 1) + "/" + std::to_string(total);
      addText(partOpen(boundary_, kPartAppData, kBinaryContentType, length, range));
      Segment s;
      s.kind = Segment::File;
      s.fileOffset = first;
      s.length = length;
      segments_.push_back(s);
      size_ += length;
      addText(std::string(partClose()));
    }
  }
  addText(bodyClose(boundary_));
  return 0;
}

// Fills the room across segment borders: with room for 100 bytes and 40 left in the current
// segment, the first turn copies 40 and the next takes up to 60 from the following segment. The
// position is kept in segment_ and segmentOffset_, so the next call goes on from there.
size_t RequestBody::read(char* out, size_t room) {
  size_t written = 0;
  while (written < room && segment_ < segments_.size()) {
    Segment& s = segments_[segment_];
    size_t n = size_t(std::min<uint64_t>(room - written, s.length - segmentOffset_));
    switch (s.kind) {
      case Segment::Text: std::memcpy(out + written, s.text.data() + segmentOffset_, n); break;
      case Segment::Memory: std::memcpy(out + written, s.memory + segmentOffset_, n); break;
      case Segment::File:
        // Reads from the stream's own position without seeking, which is right because build()
        // queues the file ranges in order from offset 0. A short read, as when the file has
        // shrunk, can't be made good, since the part header has already announced the length.
        // offset_ is left short of size_, so the body doesn't count as finished.
        if (std::fread(out + written, 1, n, file_) != n) {
          COMLOG_E(0, "picott: the data file became unreadable while it was sent");
          failed_ = true;
          return 0;
        }
        break;
    }
    written += n;
    segmentOffset_ += n;
    if (segmentOffset_ == s.length) {
      ++segment_;
      segmentOffset_ = 0;
    }
  }
  // Counts bytes handed out, not bytes the printer has received; the progress percentage and
  // finished() rest on this.
  offset_ += written;
  return written;
}

bool RequestBody::readWhole(std::string& out, uint64_t limit) {
  // Tested before anything is changed, so a body refused here can still be streamed with read().
  // After a successful call finished() is true, even though the carrier has yet to send the bytes.
  if (offset_ != 0 || size_ > limit || file_) return false;
  out.resize(size_t(size_));
  return read(out.data(), out.size()) == out.size();
}

// ---------------------------------------------------------------------------------------------
// Exchange

Exchange::Exchange(const tagConnectInfo& connection, const TransportSettings& settings,
                   const tagPICOTT_CALLBACK_INFO* callbacks, unsigned callbackCount,
                   std::vector<velmora::qoltwire::Namespace> namespaces, const std::string& operation)
    : connection_(connection), settings_(settings), namespaces_(std::move(namespaces)) {
  // The array is copied, but what pArg1 and pArg2 point at stays the caller's and is used
  // throughout the exchange.
  if (callbacks) callbacks_.assign(callbacks, callbacks + callbackCount);
  // Decides which time limits apply in answerTimedOut().
  waitsForInterim_ = std::any_of(callbacks_.begin(), callbacks_.end(), [](const auto& cb) {
    return cb.kind == PICOTT_CALLBACK_RESPONSE_WAIT || cb.kind == PICOTT_CALLBACK_EXP_RESPONSE_WAIT;
  });
  const bool small = answersAreSmall(operation);
  answerLimit_ = small ? std::min(kSmallAnswerBytes, settings_.maxAnswerBytes) : settings_.maxAnswerBytes;
  dataAllowed_ = !small;
}

// The first non-zero result of the callbacks of one kind, else 0.
unsigned Exchange::callKind(uint32_t kind, tagCmdSpec* answer) {
  // Callbacks of a kind run in the order the caller listed them, and a non-zero result keeps the
  // later ones of that kind from being called.
  for (const tagPICOTT_CALLBACK_INFO& cb : callbacks_) {
    if (cb.kind != kind || !cb.pfnCallback) continue;
    if (unsigned r = cb.pfnCallback(answer, cb.pArg1, cb.pArg2)) return r;
  }
  return 0;
}

// The callback's own result goes to the log alone; the caller sees the cancel code.
unsigned Exchange::cancelledBy(uint32_t kind, unsigned result) {
  COMLOG_D(result, "picott: callback of kind %u stopped the exchange (%u)", kind, result);
  return stopCode_ = PICOTT_E_CANCELLED;
}

// A null interim is the idle call made by poll(); otherwise it is the record dispatchDocument()
// has just read.
unsigned Exchange::callWait(AnswerRecord* interim) {
  tagCmdSpec* record = interim ? &interim->get() : nullptr;
  if (unsigned r = callKind(PICOTT_CALLBACK_RESPONSE_WAIT, record))
    return cancelledBy(PICOTT_CALLBACK_RESPONSE_WAIT, r);
  const unsigned r = callKind(PICOTT_CALLBACK_EXP_RESPONSE_WAIT, record);
  // Taken after the callbacks return, so that one which itself sleeps 100 ms is followed by a full
  // tick before the next idle call.
  lastWaitCall_ = Clock::now();
  if (!r) return 0;
  if (interim) {
    // The record is moved out of the caller's hands here; the non-zero return below keeps
    // dispatchDocument() from storing the emptied one as the latest interim answer.
    expected_ = std::move(*interim);
  } else if (lastInterim_) {
    expected_ = std::move(*lastInterim_);
  } else {
    return cancelledBy(PICOTT_CALLBACK_EXP_RESPONSE_WAIT, r);
  }
  COMLOG_D(r, "picott: the expected answer has arrived, the final answer is not waited for");
  return stopCode_ = kStopExpectedAnswer;
}

// A tick at most, so that the cancel check is asked that often; sooner when the wait callback
// falls due. (Progress comes with bytes sent, which wake the carrier anyway.) A thousand exchanges
// waiting for slow printers would otherwise each wake many times a tick for nothing.
std::chrono::milliseconds Exchange::untilNextPoll(const RequestBody& body) const {
  const Clock::time_point now = Clock::now();
  Clock::time_point due = now + kTick;
  if (body.finished() && !answerComplete()) due = std::min(due, lastWaitCall_ + kTick);
  // If the last wait call was 70 ms ago, 30 ms are left. Rounding up avoids waking just before the
  // callback is due, and an overdue callback, which gives a negative value, is raised to 1 ms
  // below.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - now);
  return std::max(left, std::chrono::milliseconds(1));
}

bool Exchange::cancelAsked() {
  if (!connection_.pfnCancelCheck || !connection_.pfnCancelCheck(connection_.pCancelCheckArg)) return false;
  COMLOG_D(0, "picott: cancelled by the cancel check");
  stopCode_ = PICOTT_E_CANCELLED;
  return true;
}

unsigned Exchange::poll(const RequestBody& body) {
  if (stopCode_) return stopCode_;
  if (cancelAsked()) return stopCode_;
  Clock::time_point now = Clock::now();
  if (!progressDone_) {
    // Rounded down, so 399 of 400 bytes give 99 and 100 means that the whole body has been read.
    // An empty body counts as 100, which avoids dividing by zero.
    uint32_t percent = body.size() ? uint32_t(body.sent() * 100 / body.size()) : 100;
    bool last = body.finished();
    // The starting values, a call one second ago and a percentage of UINT32_MAX, let the first
    // poll report even 0. The last report ignores the interval, and progressDone_ then ends the
    // reporting.
    if ((last || (now - lastProgressCall_ >= kTick && percent != lastProgress_))) {
      // Written for all progress entries before the first call, so a callback that stops the
      // exchange leaves no other entry with an old value.
      for (const tagPICOTT_CALLBACK_INFO& cb : callbacks_)
        if (cb.kind == PICOTT_CALLBACK_SEND_PROGRESS && cb.pArg1) *static_cast<uint32_t*>(cb.pArg1) = percent;
      lastProgress_ = percent;
      lastProgressCall_ = now;
      progressDone_ = last;
      if (unsigned r = callKind(PICOTT_CALLBACK_SEND_PROGRESS, nullptr))
        return cancelledBy(PICOTT_CALLBACK_SEND_PROGRESS, r);
      // The idle interval starts when sending ends, so the first idle wait call comes a tick later
      // and not in this same poll.
      if (last) lastWaitCall_ = Clock::now();
    }
  }
  now = Clock::now();
  if (body.finished() && !answerComplete() && now - lastWaitCall_ >= kTick) {
    if (unsigned r = callWait(nullptr)) return r;
    // The idle callback may take a tick of its own: a cancel meanwhile is seen now, not a tick on.
    if (cancelAsked()) return stopCode_;
  }
  // The clock is read again because time spent in the callbacks counts towards the limits.
  if (answerTimedOut(body, Clock::now())) return stopCode_ = PICOTT_E_RESPONSE_TIMEOUT;
  return 0;
}

bool Exchange::answerTimedOut(const RequestBody& body, Clock::time_point now) {
  const auto answerTimeout = std::chrono::milliseconds(settings_.answerTimeoutMs);
  // The send time is that of the first check that finds the body finished, so it depends on poll()
  // being called regularly.
  if (!requestSent_ && body.finished()) requestSent_ = now;
  if (now - lastActivity_ > answerTimeout) {
    COMLOG_D(0, "picott: nothing moved for %u ms", settings_.answerTimeoutMs);
    return true;
  }
  // With a time-out of 30000 ms, an answer bringing 64 KiB every 10 s keeps passing the check
  // above, yet ends here once more than 30 s have gone by since the request was sent.
  if (!waitsForInterim_ && requestSent_ && now - *requestSent_ > answerTimeout) {
    COMLOG_D(0, "picott: no whole answer within %u ms of the request", settings_.answerTimeoutMs);
    return true;
  }
  if (waitsForInterim_ && now - started_ > std::chrono::milliseconds(settings_.overallLimitMs)) {
    COMLOG_D(0, "picott: the exchange went on for more than %u ms", settings_.overallLimitMs);
    return true;
  }
  return false;
}

unsigned Exchange::announced(uint64_t length) {
  if (length <= answerLimit_) return 0;
  COMLOG_E(0, "picott: an answer of %llu bytes refused (at most %llu)",
           static_cast<unsigned long long>(length), static_cast<unsigned long long>(answerLimit_));
  return stopCode_ = PICOTT_E_INVALID_RESPONSE;
}

bool Exchange::beginAnswer(const std::string& contentType) {
  std::string boundary = velmora::qoltwire::boundaryFromContentType(contentType);
  if (boundary.empty()) return false;
  velmora::qoltwire::DecoderLimits limits;
  limits.maxPartBytes = answerLimit_;
  limits.maxParts = 1000000;
  // The decoder reports to this object, so the exchange must stay at its address while the decoder
  // lives.
  decoder_ = std::make_unique<velmora::qoltwire::MultipartDecoder>(boundary, *this, limits);
  return true;
}

unsigned Exchange::feed(const char* data, size_t size) {
  if (stopCode_) return stopCode_;
  progress(size);
  // Counts the multipart framing as well as the contents, and is tested before decoding, so the
  // piece that crosses the limit isn't decoded.
  received_ += size;
  if (received_ > answerLimit_) {
    COMLOG_E(0, "picott: answer larger than %llu bytes refused",
             static_cast<unsigned long long>(answerLimit_));
    return stopCode_ = PICOTT_E_INVALID_RESPONSE;
  }
  if (!decoder_) return stopCode_ = PICOTT_E_INVALID_RESPONSE;
  // Called from the carrier's C callbacks: nothing may be thrown through them.
  try {
    auto status = decoder_->feed(data, size);
    if (status == velmora::qoltwire::MultipartDecoder::Status::Malformed) {
      COMLOG_E(0, "picott: malformed answer: %s", decoder_->error().c_str());
      return stopCode_ = PICOTT_E_INVALID_RESPONSE;
    }
    // A handler that stopped the decoder has normally set its own code, such as a cancel or lack
    // of memory, and that reason is kept.
    if (status == velmora::qoltwire::MultipartDecoder::Status::Stopped && !stopCode_)
      stopCode_ = PICOTT_E_INVALID_RESPONSE;
  } catch (const std::bad_alloc&) {
    COMLOG_E(0, "picott: out of memory while reading the answer");
    stopCode_ = PICOTT_E_NO_MEMORY;
  } catch (...) {
    COMLOG_E(0, "picott: the answer could not be read");
    stopCode_ = PICOTT_E_GENERAL;
  }
  return stopCode_;
}

bool Exchange::answerComplete() const {
  return decoder_ && decoder_->status() == velmora::qoltwire::MultipartDecoder::Status::Done;
}

// Checks the announced length and the counts before any contents are taken; returning false stops
// the decoder.
bool Exchange::onPartBegin(const velmora::qoltwire::PartInfo& part) {
  using namespace velmora::qoltwire;
  document_.clear();
  if (part.name == kPartInterim || part.name == kPartResponse) {
    if (part.length > std::min(kMaxDocumentBytes, answerLimit_)) {
      COMLOG_E(0, "picott: answer document of %llu bytes refused",
               static_cast<unsigned long long>(part.length));
      stopCode_ = PICOTT_E_INVALID_RESPONSE;
      return false;
    }
    if (part.name == kPartResponse && answers_.size() >= kMaxFinalAnswers) {
      COMLOG_E(0, "picott: more than %zu answers refused", kMaxFinalAnswers);
      stopCode_ = PICOTT_E_INVALID_RESPONSE;
      return false;
    }
    if (part.name == kPartInterim && ++interimCount_ > kMaxInterimAnswers) {
      COMLOG_E(0, "picott: more than %llu interim answers refused",
               static_cast<unsigned long long>(kMaxInterimAnswers));
      stopCode_ = PICOTT_E_INVALID_RESPONSE;
      return false;
    }
    part_ = part.name == kPartInterim ? Part::Interim : Part::Response;
    document_.reserve(size_t(std::min(part.length, kMaxReserve)));
  } else if (part.name == kPartAppData) {
    // Data belong to the latest final answer, so one must have arrived first; the empty test also
    // guards the back() after it. The limit is held against the sum of that answer's data parts,
    // not each part alone.
    if (!dataAllowed_ || answers_.empty() || answers_.back().appData.size() + part.length > answerLimit_) {
      COMLOG_E(0, "picott: application data refused (not expected, without an answer, or too large)");
      stopCode_ = PICOTT_E_INVALID_RESPONSE;
      return false;
    }
    part_ = Part::AppData;
  } else {
    part_ = Part::None;  // unknown parts are skipped
  }
  return true;
}

bool Exchange::onPartData(const char* data, size_t size) {
  if (part_ == Part::Interim || part_ == Part::Response) document_.append(data, size);
  // Parts are joined in the order they arrive.
  if (part_ == Part::AppData && !answers_.back().appData.append(data, size)) {
    COMLOG_E(0, "picott: out of memory while reading the answer's data");
    stopCode_ = PICOTT_E_NO_MEMORY;
    return false;
  }
  return true;
}

bool Exchange::onPartEnd() {
  Part ended = part_;
  part_ = Part::None;
  // A completed part resets the answer time-out however small it is, whereas loose bytes must
  // first add up to 64 KiB.
  activity();
  if (ended == Part::Interim || ended == Part::Response) return dispatchDocument(ended == Part::Interim) == 0;
  return true;
}

// Reads the document, runs the callbacks it calls for, and stores the record only if none of them
// stopped the exchange. The record is a local while the callbacks see it, so they must not keep
// the pointer.
unsigned Exchange::dispatchDocument(bool interim) {
  AnswerRecord record;
  std::string error;
  velmora::qoltwire::ParseLimits limits;
  limits.maxBytes = size_t(std::min(kMaxDocumentBytes, answerLimit_));
  const ReadAnswer read = readAnswerRecord(document_, namespaces_, limits, record, &error);
  if (!read.parsed) {
    COMLOG_E(0, "picott: malformed answer document: %s", error.c_str());
    return stopCode_ = PICOTT_E_INVALID_RESPONSE;
  }
  document_.clear();
  // Without a data-size callback the answer is not searched for its size.
  const bool sizeCallback = std::any_of(callbacks_.begin(), callbacks_.end(),
                                        [](const auto& cb) { return cb.kind == PICOTT_CALLBACK_DATASIZE; });
  const bool wantDataSize = !interim && sizeCallback && findParam(record.get(), "qolt:datasize");
  if (interim || wantDataSize) {
    // Such a record can't be shown to a callback, so the exchange ends now. A final answer without
    // a size callback is stored with its code instead, and finish() reports it.
    if (read.headerCode) return stopCode_ = read.headerCode;
    unsigned r = 0;
    if (interim) {
      r = callWait(&record);
    } else if (unsigned refused = callKind(PICOTT_CALLBACK_DATASIZE, &record.get())) {
      // The size the answer claims does not read: the answer is at fault, not the caller.
      COMLOG_E(refused, "picott: the answer's data size was refused");
      r = stopCode_ = PICOTT_E_INVALID_RESPONSE;
    }
    if (r) return r;
  }
  if (interim)
    lastInterim_ = std::move(record);
  else
    answers_.push_back({std::move(record), read.headerCode, {}});
  return 0;
}

// An expected interim answer takes precedence over any final ones. The output arguments are
// written on success alone, and the records are moved out of the exchange, so it is to be called
// once.
unsigned Exchange::finish(tagCmdSpec** answers, unsigned* answerCount) {
  if (expected_) {
    auto* record = static_cast<tagCmdSpec*>(std::calloc(1, sizeof(tagCmdSpec)));
    if (!record) return PICOTT_E_NO_MEMORY;
    *record = expected_->release();
    *answers = record;
    *answerCount = 1;
    return 0;
  }
  if (answers_.empty()) {
    COMLOG_E(0, "picott: the answer holds no response");
    return PICOTT_E_INVALID_RESPONSE;
  }
  auto* records = static_cast<tagCmdSpec*>(std::calloc(answers_.size(), sizeof(tagCmdSpec)));
  if (!records) return PICOTT_E_NO_MEMORY;
  for (size_t i = 0; i < answers_.size(); ++i) {
    FinalAnswer& answer = answers_[i];
    const bool dataFits = answer.appData.size() <= UINT32_MAX;
    if (answer.headerCode || !dataFits) {
      // Frees the records already converted: a failure at index 2 frees 0 and 1, while the rest
      // still belong to answers_.
      freeAnswers(records, unsigned(i));
      return answer.headerCode ? answer.headerCode : unsigned(PICOTT_E_INVALID_RESPONSE);
    }
    records[i] = answer.record.release();
    // With no data received, the size and pointer stay as the record itself has them.
    if (answer.appData.size() > 0) {
      records[i].appDataSize = uint32_t(answer.appData.size());
      records[i].pAppData = answer.appData.release();
    }
  }
  *answers = records;
  *answerCount = unsigned(answers_.size());
  return 0;
}

}  // namespace velmora::picott
