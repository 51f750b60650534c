#pragma once
// A loopback HTTP or HTTPS file server for download tests. A file put at "/a/b.xml" is served
// at "/a/b.xml" with a Content-Length, at "/chunked/a/b.xml" without one, and at
// "/slow/a/b.xml" without one, 1 KiB at a time with a pause before each block, and at
// "/stall/a/b.xml" without one, its first 1 KiB at once and the rest after a long pause. Any other path
// answers 404 with a small page. Bounded in requests and lifetime, it stops by itself.

#include <map>
#include <mutex>
#include <string>

#include "platform/test_https.h"

namespace velmora::download::test {

class FileServer {
 public:
  struct Options {
    double slowPauseSeconds = 0.05;
    double stallSeconds = 30;
    velmora::platform::test::LoopbackServer::Limits limits{};
  };

  // HTTPS with the authority's certificate; plain HTTP when ca is null.
  FileServer(const velmora::platform::test::TestCertificateAuthority* ca, Options options);
  explicit FileServer(const velmora::platform::test::TestCertificateAuthority* ca = nullptr)
      : FileServer(ca, Options{}) {}

  void put(const std::string& path, std::string content);
  // The URL of a path on this server ("/chunked/a.xml", "/missing", ...).
  std::string url(const std::string& path) const { return server_.baseUrl() + path; }

 private:
  bool find(const std::string& path, std::string& content) const;
  void serve(const httplib::Request& request, httplib::Response& response);

  Options options_;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> files_;
  // Last, so that it stops and joins its threads, which serve from the members above, first.
  velmora::platform::test::LoopbackServer server_;
};

}  // namespace velmora::download::test
