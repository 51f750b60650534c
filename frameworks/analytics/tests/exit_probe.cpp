// analytics_exit_probe: the console quits while its last hits are being sent. Threads post to
// the collector through the framework's HTTPS post without pause, and the main thread ends the
// process with exit() once enough posts have begun, as the console's main does on its return.
//   analytics_exit_probe CA_FILE URL POSTS_BEFORE_EXIT
// Exits 0 once it has called exit(); 2 for bad arguments, 4 when the posts had not begun within
// ten seconds.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "https_post.h"
#include "probe_exit.h"

namespace {

constexpr int kSenders = 6;

std::atomic<long> g_begun{0};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s CA_FILE URL POSTS_BEFORE_EXIT\n", argv[0]);
    return 2;
  }
  velmora::analytics::HttpsPost post;
  post.caFile = argv[1];
  post.url = argv[2];
  post.body = R"({"events":[{"name":"page_view"}]})";
  post.headers = {"Content-Type: application/json"};
  post.connectTimeoutSeconds = post.totalTimeoutSeconds = 5;
  const long postsBeforeExit = std::atol(argv[3]);
  for (int sender = 0; sender < kSenders; ++sender)
    std::thread([post] {
      for (;;) {
        g_begun.fetch_add(1, std::memory_order_relaxed);
        velmora::analytics::httpsPost(post, {});
      }
    }).detach();
  velmora::test::exitOnceBegun(g_begun, postsBeforeExit);
}
