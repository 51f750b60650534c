#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/paths.h"
#include "platform/temp_files.h"
#include "session.h"

namespace velmora::download {
namespace {

// libcurl and the OpenSSL under it are set up as the framework is loaded, on the loading thread and
// before any transfer: one set up by the first transfer's thread raced the application's exit.
// OpenSSL keeps its state to the process's end, as it would free it in its exit handler under a
// TLS set-up still under way on another thread.
__attribute__((constructor)) void setUpCurl() {
  OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
  curl_global_init(CURL_GLOBAL_DEFAULT);
}

// 0 (no limit) for a setting that is not positive; a week at most.
long milliseconds(double seconds) {
  if (!(seconds > 0)) return 0;
  return static_cast<long>(std::min(seconds, 7 * 86400.0) * 1000);
}

ZOVError fileError(int code, const std::string& what) {
  return {"File", code, what + ": " + std::strerror(code)};
}

// The platform's URL error for a transfer that failed.
ZOVError transferError(CURLcode code, const char* detail) {
  long mapped = -1;  // unknown
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT: mapped = -1001; break;
    case CURLE_COULDNT_RESOLVE_HOST: mapped = -1003; break;
    case CURLE_COULDNT_CONNECT: mapped = -1004; break;
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR: mapped = -1005; break;
    case CURLE_TOO_MANY_REDIRECTS: mapped = -1007; break;
    case CURLE_FILESIZE_EXCEEDED: mapped = kZOVErrorDataLengthExceedsMaximum; break;
    case CURLE_SSL_CONNECT_ERROR: mapped = -1200; break;
    case CURLE_PEER_FAILED_VERIFICATION: mapped = -1202; break;
    case CURLE_UNSUPPORTED_PROTOCOL: mapped = -1002; break;
    case CURLE_URL_MALFORMAT: mapped = -1000; break;
    default: break;
  }
  return {"URL", mapped, detail && *detail ? detail : curl_easy_strerror(code)};
}

// The downloaded bytes go to a temporary file beside the destination, renamed over it only once
// the whole answer is in: the old file stays until then, and a reader never sees half a file.
class Download {
 public:
  Download(ZOVManager::Session& session, std::string destination)
      : session_(session), destination_(std::move(destination)) {}
  ~Download() { discard(); }

  void run(const std::string& url);

 private:
  static size_t onWrite(char* data, size_t size, size_t count, void* user) {
    return static_cast<Download*>(user)->write(data, size * count);
  }
  static int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Download*>(user)->session_.cancelled ? 1 : 0;
  }
  static size_t onHeader(char* data, size_t size, size_t count, void* user) {
    static_cast<Download*>(user)->header(data, size * count);
    return size * count;
  }

  CURLcode perform();
  void header(const char* data, size_t n);
  size_t write(const char* data, size_t n);
  bool openTemporary();
  bool writeAll(const char* data, size_t n);
  void keepModeOfReplacedFile();
  void finish();
  void discard();

  ZOVManager::Session& session_;
  std::string destination_;
  CURL* easy_ = nullptr;
  char detail_[CURL_ERROR_SIZE] = "";
  std::string temporary_;
  int fd_ = -1;
  uint64_t written_ = 0;
  long refusedStatus_ = 0;
  bool tooLarge_ = false;
  bool fileFailed_ = false;
  ZOVError fileError_;
};

bool Download::openTemporary() {
  const std::string folder = velmora::platform::deletingLastPathComponent(destination_);
  const std::string name = velmora::platform::lastPathComponent(destination_);
  // What a download killed before its rename left behind goes first: those can be large.
  velmora::platform::removeStaleTempFilesBeside(destination_);
  fd_ = velmora::platform::createTempFileBeside(destination_, 0600, &temporary_);
  if (fd_ >= 0) return true;
  fileError_ = fileError(errno, "cannot create a file beside " + destination_);
  temporary_.clear();
  return false;
}

bool Download::writeAll(const char* data, size_t n) {
  while (n > 0) {
    const ssize_t written = ::write(fd_, data, n);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      fileError_ = fileError(errno, "cannot write " + temporary_);
      return false;
    }
    data += written;
    n -= static_cast<size_t>(written);
  }
  return true;
}

// curl writes only the first failure of a transfer into its error buffer, even one it recovered
// from (a reused connection the server had closed, tried again on a new one): a text written
// before the last answer began is about an earlier step, and the code's own text serves instead.
void Download::header(const char* data, size_t n) {
  if (n >= 5 && std::memcmp(data, "HTTP/", 5) == 0) detail_[0] = '\0';
}

size_t Download::write(const char* data, size_t n) {
  if (!session_.firstTime) {
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) {
      refusedStatus_ = status;  // an error page is no download
      return 0;
    }
  }
  // The announced length is checked by curl; this holds for an answer that announces none.
  const uint64_t limit = session_.settings.maxBytes;
  if (limit > 0 && n > limit - written_) {
    tooLarge_ = true;
    return 0;
  }
  written_ += n;
  if (fd_ < 0 && !openTemporary()) {
    fileFailed_ = true;
    return 0;
  }
  if (!writeAll(data, n)) {
    fileFailed_ = true;
    return 0;
  }
  if (!session_.firstTime) {
    curl_off_t expected = -1;
    curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
    session_.expectedContentSize = expected;
    session_.firstTime = true;
    session_.tell(&ZOVDelegate::startProgress, static_cast<int64_t>(expected));
  } else if (session_.expectedContentSize > 0) {
    session_.tell(&ZOVDelegate::updateProgressIndex, static_cast<uint64_t>(n));
  }
  return n;
}

// The temporary file is private; a file it replaces keeps its permissions (not set-id bits, which
// bytes from the network do not inherit).
void Download::keepModeOfReplacedFile() {
  struct stat old {};
  if (::lstat(destination_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) fchmod(fd_, old.st_mode & 0777);
}

void Download::finish() {
  // An empty answer wrote nothing, yet an empty file is what was downloaded.
  if (fd_ < 0 && !openTemporary()) {
    session_.tell(&ZOVDelegate::showURLError, fileError_);
    return;
  }
  keepModeOfReplacedFile();
  const bool synced = fsync(fd_) == 0;
  const int syncError = errno;
  const bool closed = close(fd_) == 0;
  fd_ = -1;
  if (!synced || !closed) {
    session_.tell(&ZOVDelegate::showURLError,
                  fileError(synced ? errno : syncError, "cannot write " + temporary_));
    return;
  }
  if (rename(temporary_.c_str(), destination_.c_str()) != 0) {
    session_.tell(&ZOVDelegate::showURLError,
                  fileError(errno, "cannot move the download to " + destination_));
    return;
  }
  temporary_.clear();
}

void Download::discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
}

// curl's own low-speed check averages over its last few seconds and so fires seconds after a peer
// has stopped sending; here the idle time counts from the last bytes that arrived: of the body, and
// any on the connection (a handshake, headers sent a few bytes at a time), as the wait reports them.
CURLcode Download::perform() {
  using Clock = std::chrono::steady_clock;
  std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(curl_multi_init(), &curl_multi_cleanup);
  if (!multi || curl_multi_add_handle(multi.get(), easy_) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
  const std::chrono::milliseconds idle(milliseconds(session_.settings.idleTimeoutSeconds));
  constexpr std::chrono::milliseconds kLongestWait(100);  // a cancel is seen at least this often
  curl_off_t received = 0;
  int events = 0;
  Clock::time_point lastData = Clock::now();
  CURLcode result = CURLE_OK;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
      result = CURLE_OUT_OF_MEMORY;
      break;
    }
    if (running == 0) {
      int left = 0;
      const CURLMsg* message = curl_multi_info_read(multi.get(), &left);
      result = message && message->msg == CURLMSG_DONE ? message->data.result : CURLE_RECV_ERROR;
      break;
    }
    curl_off_t now = 0;
    curl_easy_getinfo(easy_, CURLINFO_SIZE_DOWNLOAD_T, &now);
    const Clock::time_point at = Clock::now();
    if (now != received || events > 0) {
      received = now;
      lastData = at;
    }
    auto wait = kLongestWait;
    if (idle.count() > 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(lastData + idle - at);
      if (left.count() <= 0) {
        std::snprintf(detail_, CURL_ERROR_SIZE, "nothing arrived for %lld ms",
                      static_cast<long long>(idle.count()));
        result = CURLE_OPERATION_TIMEDOUT;
        break;
      }
      wait = std::min(wait, left + std::chrono::milliseconds(1));
    }
    if (curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(wait.count()), &events) != CURLM_OK) {
      result = CURLE_RECV_ERROR;
      break;
    }
  }
  curl_multi_remove_handle(multi.get(), easy_);
  return result;
}

void Download::run(const std::string& url) {
  easy_ = curl_easy_init();
  if (!easy_) {
    session_.tell(&ZOVDelegate::showURLError, ZOVError{"URL", -1, "out of memory"});
    return;
  }
  const bool https = url.rfind("https:", 0) == 0;
  curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, 10L);
  // A download begun over HTTPS is never finished in the clear.
  curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
  curl_easy_setopt(easy_, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!session_.settings.caFile.empty())
    curl_easy_setopt(easy_, CURLOPT_CAINFO, session_.settings.caFile.c_str());
  curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(session_.settings.connectTimeoutSeconds));
  curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, milliseconds(session_.settings.totalTimeoutSeconds));
  curl_easy_setopt(easy_, CURLOPT_VERBOSE, 0L);
  curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, onWrite);
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
  // Refuses an announced length over the limit, and one too large to parse.
  if (session_.settings.maxBytes > 0)
    curl_easy_setopt(easy_, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(std::min<uint64_t>(session_.settings.maxBytes, INT64_MAX)));
  curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, detail_);
  const CURLcode code = perform();
  long status = refusedStatus_;
  if (code == CURLE_OK && status == 0) curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(easy_);
  easy_ = nullptr;

  enum class Outcome { Cancelled, FileFailed, TooLarge, Refused, TransferFailed, Complete };
  Outcome outcome = Outcome::Complete;
  if (session_.cancelled && code == CURLE_ABORTED_BY_CALLBACK)
    outcome = Outcome::Cancelled;
  else if (fileFailed_)
    outcome = Outcome::FileFailed;
  else if (tooLarge_)
    outcome = Outcome::TooLarge;
  else if (status != 0 && (status < 200 || status > 299))
    outcome = Outcome::Refused;
  else if (code != CURLE_OK)
    outcome = Outcome::TransferFailed;
  if (outcome != Outcome::Complete) discard();  // nothing is left behind once the outcome is told
  switch (outcome) {
    case Outcome::Cancelled:
      if (!session_.tell(&ZOVDelegate::downloadCancelled))
        session_.tell(&ZOVDelegate::showURLError, ZOVError{"URL", kZOVErrorCancelled, "cancelled"});
      break;
    case Outcome::FileFailed: session_.tell(&ZOVDelegate::showURLError, fileError_); break;
    case Outcome::TooLarge:
      session_.tell(
          &ZOVDelegate::showURLError,
          ZOVError{"URL", kZOVErrorDataLengthExceedsMaximum,
                   "the answer is larger than " + std::to_string(session_.settings.maxBytes) + " bytes"});
      break;
    case Outcome::Refused:
      session_.tell(&ZOVDelegate::showURLError,
                    ZOVError{"HTTP", status, "HTTP status " + std::to_string(status)});
      break;
    case Outcome::TransferFailed:
      session_.tell(&ZOVDelegate::showURLError, transferError(code, detail_));
      break;
    case Outcome::Complete:
      finish();  // a failed move is told first; the transfer itself still succeeded
      session_.tell(&ZOVDelegate::finishedDownloading);
      break;
  }
}

}  // namespace

void runDownload(ZOVManager::Session& session, const std::string& url, const std::string& destination) {
  Download(session, destination).run(url);
}

}  // namespace velmora::download
