/*
 * Works out which file a download is written to. A destination that is not an existing folder is
 * used as the file path itself. For a folder, libcurl parses the URL and the last component of its
 * path is appended, provided it is acceptable as a file name; otherwise the error is filled in and
 * false returned.
 */
#include <curl/curl.h>
#include <sys/stat.h>

#include "platform/paths.h"
#include "session.h"

namespace velmora::download {
namespace {

// The URL's path as written (query and fragment dropped, nothing decoded); empty when the URL
// does not parse.
std::string urlPath(const std::string& url) {
  CURLU* parsed = curl_url();
  if (!parsed) return {};
  std::string path;
  char* text = nullptr;
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_PATH, &text, 0) == CURLUE_OK && text)
    path = text;
  // The text belongs to libcurl and was copied above; freeing null is allowed.
  curl_free(text);
  curl_url_cleanup(parsed);
  return path;
}

bool isFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool destinationFor(const std::string& url, const std::string& destPath, std::string& destination,
                    ZOVError& error) {
  if (!isFolder(destPath)) {
    destination = destPath;
    return true;
  }
  const std::string path = urlPath(url);
  const size_t slash = path.rfind('/');
  // "/a/b.zip" gives "b.zip"; a path ending in a slash gives an empty name.
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (!velmora::platform::isSafeFileName(name)) {
    error = {"URL", -1000, "the URL names no file to store in the folder"};
    return false;
  }
  destination = velmora::platform::appendingPathComponent(destPath, name);
  return true;
}

}  // namespace velmora::download
