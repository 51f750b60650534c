#include "http_exchange.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "qoltwire/multipart.h"
#include "qoltwire/wire_protocol.h"
#include "velmora/qolt_transport.h"

namespace velmora::simulator {
namespace {

constexpr size_t kMaxCommandBytes = 4u << 20;
constexpr auto kLongestStall = std::chrono::minutes(10);

// Collects the parts of a request body: the command document and the concatenated data.
class RequestCollector : public qoltwire::PartHandler {
 public:
  explicit RequestCollector(uint64_t maxData) : maxData_(maxData) {}
  bool onPartBegin(const qoltwire::PartInfo& part) override {
    current_ = part.name == qoltwire::kPartCommand   ? Target::Command
               : part.name == qoltwire::kPartAppData ? Target::Data
                                                     : Target::Ignore;
    if (current_ == Target::Command) {
      if (haveCommand || part.length > kMaxCommandBytes) return tooLarge = true, false;
      haveCommand = true;
      command.reserve(size_t(part.length));
    } else if (current_ == Target::Data) {
      if (appData.size() + part.length > maxData_) return tooLarge = true, false;
      appData.reserve(appData.size() + size_t(part.length));
    }
    return true;
  }
  bool onPartData(const char* data, size_t size) override {
    if (current_ == Target::Command) command.append(data, size);
    if (current_ == Target::Data) appData.append(data, size);
    return true;
  }
  bool onPartEnd() override { return true; }

  bool haveCommand = false;
  bool tooLarge = false;
  std::string command;
  std::string appData;

 private:
  enum class Target { Command, Data, Ignore };
  uint64_t maxData_;
  Target current_ = Target::Ignore;
};

// The two ends of the connection a request came on, as httplib reports them.
struct ConnectionEnds {
  std::string peerAddress;
  int peerPort = -1;
  int localPort = -1;
};

// The port of a socket address, and its text when asked for.
bool portAndAddress(const sockaddr_storage& a, int& port, std::string* address) {
  const void* raw = nullptr;
  if (a.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(a);
    port = ntohs(v4.sin_port);
    raw = &v4.sin_addr;
  } else if (a.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(a);
    port = ntohs(v6.sin6_port);
    raw = &v6.sin6_addr;
  } else {
    return false;
  }
  if (!address) return true;
  char text[INET6_ADDRSTRLEN] = {};
  if (!inet_ntop(a.ss_family, raw, text, sizeof text)) return false;
  *address = text;
  return true;
}

// The descriptor of this process's socket with those two ends; -1 when none is found. httplib
// hands a handler no descriptor, so the open ones are looked through (once per paused answer).
int socketOf(const ConnectionEnds& ends) {
  DIR* folder = opendir("/proc/self/fd");
  if (!folder) return -1;
  int found = -1;
  while (dirent* entry = readdir(folder)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd == dirfd(folder)) continue;
    sockaddr_storage local{}, peer{};
    socklen_t localLength = sizeof local, peerLength = sizeof peer;
    int localPort = -1, peerPort = -1;
    std::string peerAddress;
    if (getsockname(int(fd), reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
        !portAndAddress(local, localPort, nullptr) || localPort != ends.localPort)
      continue;
    if (getpeername(int(fd), reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0 ||
        !portAndAddress(peer, peerPort, &peerAddress) || peerPort != ends.peerPort ||
        peerAddress != ends.peerAddress)
      continue;
    found = int(fd);
    break;
  }
  closedir(folder);
  return found;
}

// Whether the client has closed or reset the connection.
bool clientLeft(int fd) {
  if (fd < 0) return false;
  pollfd p{fd, POLLRDHUP, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

// A pause of the answer, cut into slices, so that a stalled answer lets go of its server thread soon
// after the client has gone, as a printer does when its peer closes. False when the printer stops
// or the client left.
constexpr auto kPauseSlice = std::chrono::milliseconds(50);
// The socket is looked for only once an answer has paused this long: the look-up scans every open
// descriptor, which a fleet of short delays in one process would pay for every answer.
constexpr auto kWatchClientAfter = std::chrono::milliseconds(500);

// The client connection of one answer, as its pauses watch it.
struct ClientWatch {
  int fd = -2;  // -2 not looked for yet, -1 not found
  std::chrono::milliseconds paused{0};
};

bool pauseWhileConnected(const CommandExchange& exchange, const ConnectionEnds& ends, ClientWatch& client,
                         std::chrono::milliseconds duration) {
  const auto end = std::chrono::steady_clock::now() + duration;
  for (;;) {
    // Rounded up: a pause cut short by rounding would let a held answer repeat at once, sending a
    // burst of interim answers in the last millisecond of a job.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return true;
    // Until the client is watched there is nothing to look at between slices: one wait covers it.
    const auto unwatched = kWatchClientAfter - client.paused;
    const auto slice = std::min(left, client.fd == -2 && unwatched > kPauseSlice ? unwatched : kPauseSlice);
    if (!exchange.pause(slice)) return false;
    client.paused += slice;
    if (client.fd == -2 && client.paused >= kWatchClientAfter) client.fd = socketOf(ends);
    if (clientLeft(client.fd)) return false;
  }
}

}  // namespace

void serveCommand(const CommandExchange& exchange, const httplib::Request& req, httplib::Response& res,
                  const httplib::ContentReader& reader) {
  std::string boundary = qoltwire::boundaryFromContentType(req.get_header_value("Content-Type"));
  if (boundary.empty()) {
    res.status = 400;
    res.set_content("expected a multipart/mixed body\n", "text/plain");
    return;
  }
  RequestCollector collector(exchange.maxRequestBytes);
  qoltwire::DecoderLimits limits;
  limits.maxPartBytes = exchange.maxRequestBytes;
  qoltwire::MultipartDecoder decoder(boundary, collector, limits);
  reader([&](const char* data, size_t size) {
    auto status = decoder.feed(data, size);
    return status == qoltwire::MultipartDecoder::Status::NeedMore ||
           status == qoltwire::MultipartDecoder::Status::Done;
  });
  if (collector.tooLarge) {
    res.status = 413;
    return;
  }
  qoltwire::Document cmd;
  std::string error;
  if (decoder.status() != qoltwire::MultipartDecoder::Status::Done || !collector.haveCommand ||
      !qoltwire::parseDocument(collector.command, {{QOLT_NS_VENDOR_PREFIX, QOLT_NS_VENDOR_URI}}, cmd,
                               &error)) {
    res.status = 400;
    res.set_content("malformed command: " + (error.empty() ? decoder.error() : error) + "\n", "text/plain");
    return;
  }
  auto plan = std::make_shared<Plan>(exchange.plan(cmd, collector.appData));
  if (plan->httpStatus != 200) {
    res.status = static_cast<int>(plan->httpStatus);
    return;
  }
  auto next = std::make_shared<size_t>(0);
  auto client = std::make_shared<ClientWatch>();
  const ConnectionEnds ends{req.remote_addr, req.remote_port, req.local_port};
  res.status = 200;
  res.set_chunked_content_provider(qoltwire::multipartContentType(plan->boundary),
                                   [exchange, ends, client, plan, next](size_t, httplib::DataSink& sink) {
                                     const auto pause = [&](std::chrono::milliseconds duration) {
                                       return pauseWhileConnected(exchange, ends, *client, duration);
                                     };
                                     if (*next >= plan->steps.size()) {
                                       sink.done();
                                       return true;
                                     }
                                     const Step& step = plan->steps[*next];
                                     const unsigned delayMs = plan->repeatDelayMs.value_or(step.delayMs);
                                     if (step.stallForever && !pause(kLongestStall)) return false;
                                     if (delayMs && !pause(std::chrono::milliseconds(delayMs))) return false;
                                     std::string produced;
                                     unsigned nextDelayMs = 0;
                                     if (step.produce && step.produce(produced, nextDelayMs)) {
                                       plan->repeatDelayMs = nextDelayMs;
                                     } else {
                                       plan->repeatDelayMs.reset();
                                       ++*next;
                                     }
                                     const std::string& bytes = step.produce ? produced : step.bytes;
                                     if (!bytes.empty() && !sink.write(bytes.data(), bytes.size()))
                                       return false;
                                     static const std::string filler(64 * 1024, 'x');
                                     for (uint64_t left = step.fillerBytes; left > 0;) {
                                       size_t n = size_t(std::min<uint64_t>(left, filler.size()));
                                       if (*exchange.stopping || !sink.write(filler.data(), n)) return false;
                                       left -= n;
                                     }
                                     return !step.drop;
                                   });
}

}  // namespace velmora::simulator
