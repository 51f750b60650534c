/*
 * Sends one blocking POST with a fresh libcurl handle per call and turns the outcome into a result
 * value. Answer bytes go from libcurl to the write callback and on to the caller's function, which
 * can end the transfer early; the Sink records that choice so that it is not mistaken for a
 * failure. Handle and header list are freed on every return path. A separate text function hides
 * the secret in messages and uses no transfer state.
 */
#include "https_post.h"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include "platform/url_text.h"

namespace velmora::analytics {
namespace {

// libcurl and the OpenSSL under it are set up as the framework is loaded, on the loading thread and
// before any transfer: one set up by the first transfer's thread raced the application's exit.
// OpenSSL keeps its state to the process's end, as it would free it in its exit handler under a
// TLS set-up still under way on another thread.
__attribute__((constructor)) void setUpCurl() {
  // Must come before curl_global_init, which may initialise OpenSSL itself and so register the
  // exit handler this option leaves out.
  OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
  curl_global_init(CURL_GLOBAL_DEFAULT);
}

struct Sink {
  const std::function<bool(const char*, size_t)>* onData;
  bool enough = false;  // onData wanted no more
};

size_t onWrite(char* data, size_t size, size_t count, void* user) {
  const size_t n = size * count;
  auto* sink = static_cast<Sink*>(user);
  // An empty function discards the body. Returning a count other than n makes libcurl stop with
  // CURLE_WRITE_ERROR, which httpsPost tells apart by the enough flag.
  if (*sink->onData && !(*sink->onData)(data, n)) {
    sink->enough = true;
    return 0;
  }
  return n;
}

long milliseconds(double seconds) {
  // Zero would mean no limit, or the default, to libcurl, so zero and negative values become 1 ms;
  // the negated test catches NaN as well. The cap of one day keeps the product within a 32-bit
  // long.
  if (!(seconds > 0)) return 1;
  return seconds > 86400 ? 86400000L : static_cast<long>(seconds * 1000);
}

void replaceAll(std::string& text, const std::string& what, const std::string& with) {
  // An empty pattern matches at every position, so the loop would never end. The search resumes
  // after the inserted text for the same reason, in case that text contains the pattern.
  if (what.empty()) return;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

}  // namespace

HttpsPostResult httpsPost(const HttpsPost& request, const std::function<bool(const char*, size_t)>& onData) {
  HttpsPostResult result;
  CURL* easy = curl_easy_init();
  curl_slist* headers = nullptr;
  for (const std::string& header : request.headers) {
    // A failed append returns null and leaves the old list intact, so headers is overwritten only
    // on success and can still be freed.
    curl_slist* more = curl_slist_append(headers, header.c_str());
    if (!more) break;
    headers = more;
  }
  if (!easy || !headers) {
    curl_slist_free_all(headers);
    if (easy) curl_easy_cleanup(easy);
    result.error = "out of memory";
    return result;
  }
  char errorText[CURL_ERROR_SIZE] = "";
  Sink sink{&onData};
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(easy, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!request.caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, request.caFile.c_str());
  curl_easy_setopt(easy, CURLOPT_VERBOSE, 0L);
  // Keeps libcurl from using signals for time-outs, which is unsuitable in a process with several
  // threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(request.connectTimeoutSeconds));
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, milliseconds(request.totalTimeoutSeconds));
  curl_easy_setopt(easy, CURLOPT_POST, 1L);
  // libcurl does not copy the body: request must stay unchanged until the transfer returns. The
  // explicit size below lets the body contain zero bytes.
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onWrite);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
  const CURLcode code = curl_easy_perform(easy);
  // A write error counts as an answer only when the callback asked for the stop.
  if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && sink.enough)) {
    result.completed = true;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &result.status);
  } else {
    result.error = errorText[0] ? errorText : curl_easy_strerror(code);
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(easy);
  return result;
}

std::string scrubSecret(std::string text, const std::string& secret) {
  const std::string marker = "api_secret=";
  for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + marker.size())) {
    const size_t value = at + marker.size();
    // A value ends at the next parameter, white space or quote, or else at the end of the text:
    // "api_secret=abc&x=1" becomes "api_secret=(hidden)&x=1".
    const size_t end = text.find_first_of("& \t\r\n\"'", value);
    text.replace(value, (end == std::string::npos ? text.size() : end) - value, "(hidden)");
  }
  // Catches the secret outside a query parameter; an empty secret changes nothing.
  replaceAll(text, secret, "(hidden)");
  replaceAll(text, velmora::platform::percentEncode(secret), "(hidden)");
  return text;
}

}  // namespace velmora::analytics
