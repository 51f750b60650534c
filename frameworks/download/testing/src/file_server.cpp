/*
 * Serves in-memory files over a loopback server and picks the way of sending from a prefix on the
 * request path. The constructor routes each GET to serve, which strips the prefix, copies the
 * content out under the mutex and answers whole or block by block. The block provider runs after
 * serve has returned, so it holds its copy through a shared pointer, and a later put cannot change
 * an answer under way.
 */
#include "zov/file_server.h"

#include <algorithm>
#include <memory>

namespace velmora::download::test {
namespace {

bool strip(std::string& path, const std::string& prefix) {
  if (path.rfind(prefix, 0) != 0) return false;
  path.erase(0, prefix.size());
  return true;
}

}  // namespace

FileServer::FileServer(const velmora::platform::test::TestCertificateAuthority* ca, Options options)
    : options_(options), server_(ca, options.limits) {
  server_.routes().Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    serve(request, response);
  });
  server_.start();
}

void FileServer::put(const std::string& path, std::string content) {
  std::lock_guard lock(mutex_);
  files_[path] = std::move(content);
}

bool FileServer::find(const std::string& path, std::string& content) const {
  std::lock_guard lock(mutex_);
  auto it = files_.find(path);
  if (it == files_.end()) return false;
  content = it->second;
  return true;
}

void FileServer::serve(const httplib::Request& request, httplib::Response& response) {
  std::string path = request.path;
  const bool slow = strip(path, "/slow");
  // At most one prefix comes off: "/slow/chunked/a.xml" is looked up as "/chunked/a.xml".
  const bool stall = !slow && strip(path, "/stall");
  const bool chunked = slow || stall || strip(path, "/chunked");
  auto content = std::make_shared<std::string>();
  if (!find(path, *content)) {
    response.status = 404;
    response.set_content("<html><body>not here</body></html>", "text/html");
    return;
  }
  if (!chunked) {
    response.set_content(*content, "application/octet-stream");
    return;
  }
  const size_t block = slow || stall ? 1024 : 16 * 1024;
  response.set_chunked_content_provider(
      "application/octet-stream",
      [this, content, block, slow, stall, sent = size_t{0}](size_t, httplib::DataSink& sink) mutable {
        if (slow && !server_.pause(options_.slowPauseSeconds)) return false;  // the server stops
        // While sent is 0 the first block goes out at once; the pause comes before each later one.
        if (stall && sent > 0 && !server_.pause(options_.stallSeconds)) return false;
        const size_t n = std::min(block, content->size() - sent);
        if (n > 0 && !sink.write(content->data() + sent, n)) return false;
        sent += n;
        // Empty content writes nothing and ends in the first call, as 0 is already its size.
        if (sent == content->size()) sink.done();
        return true;
      });
}

}  // namespace velmora::download::test
