#pragma once
// A few threads, each driving one libcurl multi handle over epoll for the transfers handed to it.
// Every multi handle opens a wake-up socket pair that nothing turns off; a refresh of a thousand
// printers, a thread each, would hold two of them per printer beside its socket. Exchanges whose
// request goes out in one piece are carried here instead, so that each holds its socket alone (but
// the few driven where they are made, on multi handles kept for them: connection.h).
//
// The loop runs libcurl and the transfer's write and header callbacks, which only keep what
// arrives; the caller's thread reads it (the exchange, the cancel check and every callback of the
// caller stay on that thread). Only the loop touches the easy handle between start() and done.

#include <curl/curl.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace velmora::picott {

// The empty line that ends an HTTP answer's headers, as libcurl hands it to a header callback.
inline bool isEndOfHeaders(const char* data, size_t n) {
  return n <= 2 && (n == 0 || data[0] == '\r' || data[0] == '\n');
}

// At the end of the headers: the length a 200 answer announces; -1 for none, or for another status.
inline curl_off_t announcedAnswerLength(CURL* easy) {
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  curl_off_t length = -1;
  curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  return status == 200 ? length : -1;
}

struct LoopTransfer {
  LoopTransfer(CURL* handle, uint64_t answerLimit, bool everyPiece)
      : easy(handle), limit(answerLimit), wakeForEveryPiece(everyPiece) {}
  CURL* const easy;
  const uint64_t limit;          // an answer that announces more is refused at its headers
  const bool wakeForEveryPiece;  // the caller is handed interim answers as they arrive

  std::mutex mutex;
  std::condition_variable changed;  // done, or the caller is wanted
  // Under mutex, written by the loop:
  std::string held;         // answer bytes the caller has not taken yet
  long status = 0;          // the HTTP status, once the answer's first bytes are here
  std::string contentType;  // with them
  bool headersEnded = false;
  curl_off_t announcedLength = -1;  // at the end of the headers; -1 when none
  bool paused = false;              // held is full: the caller resumes the transfer once it took it
  bool outOfMemory = false;         // the answer could not be held
  bool done = false;                // out of the loop: the loop no longer touches it
  CURLcode result = CURLE_OK;       // when done and not stopped

  // A small answer is taken when it is done, in one wake-up of the caller rather than one per piece
  // (the caller looks on its own besides, at each of its polls); a large one in pieces, and the
  // transfer waits while a piece is held in full.
  static constexpr size_t kWakeForBytes = 256 * 1024;
  static constexpr size_t kHeldAtMost = 1024 * 1024;
  bool wantsCaller() const {
    return paused || outOfMemory || held.size() >= (wakeForEveryPiece ? 1 : kWakeForBytes);
  }

  // The loop's queue of commands, under mutex and the loop's queue lock: the caller frees the
  // transfer only once it is done and out of the queue.
  LoopTransfer* nextQueued = nullptr;
  bool queued = false;
  bool addWanted = false;
  bool resumeWanted = false;
  bool stopWanted = false;
};

class TransferLoop {
 public:
  // The loop carrying the fewest transfers, the first of them when several tie; a new one is
  // started when each carries kTransfersBeforeAnotherLoop already, up to one per processor. So
  // many exchanges asked at once, of one printer or many, go to different loops, each a thread of
  // its own, and a lone caller keeps to one loop. Null when no loop could be started, and in a
  // forked child (the caller carries the transfer itself then).
  static TransferLoop* leastBusy();
  static constexpr int kTransfersBeforeAnotherLoop = 32;
  static constexpr size_t kLoopsAtMost = 8;
  // Each loop's epoll, wake-up event and multi handle's wake-up pair, for the process's life.
  static constexpr size_t kDescriptorsAtMost = kLoopsAtMost * 4;

  // Sets the easy handle's write and header callbacks and its private pointer to the transfer's
  // and starts it.
  void start(LoopTransfer& transfer);
  // Goes on with a transfer paused for its held bytes, once the caller took them.
  void resume(LoopTransfer& transfer);
  // Ends a transfer that is not done yet and returns once the loop has let it go.
  void stop(LoopTransfer& transfer);

  struct Impl;

 private:
  explicit TransferLoop(Impl* impl) : impl_(impl) {}
  // Starts a loop unless one was started since `seen` were: the newest loop then; null when no
  // more may be started or it could not be.
  static TransferLoop* startAnother(size_t seen);
  Impl* impl_;
};

}  // namespace velmora::picott
