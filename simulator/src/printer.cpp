// A simulated printer: its state and jobs, the dispatch of commands to the services, and its
// server; the HTTP exchange (http_exchange.h), the answer plans and faults (fault_plan.h) and the web
// page (web_page.h) live beside it.
#include "simulator/printer.h"

#include <httplib.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "fault_plan.h"
#include "http_exchange.h"
#include "qoltwire/wire_protocol.h"
#include "simulator/service_registry.h"
#include "web_page.h"

namespace velmora::simulator {
namespace {

using velmora::qoltwire::Document;
using velmora::qoltwire::Node;

constexpr size_t kRememberedJobs = 64;
// Connections a printer lets wait to be accepted. httplib listens with a backlog of 5: a burst of
// clients connecting at once (32 status threads) overflows it, and the kernel's SYN-cookie fallback
// then resets a few of those connections, which the clients see as dropped.
constexpr int kListenBacklog = 1024;

// How long a printer waits for the first request on a connection it accepted: a client may
// connect and send a moment later, or, off the processor on a loaded host, seconds later.
constexpr auto kFirstRequestWait = std::chrono::seconds(60);
// A wait for a request looks this often whether the printer is stopping.
constexpr auto kStopLook = std::chrono::milliseconds(20);

// A connection's socket as the server reads and writes it, each piece waited for at most as long
// as the server's read and write time-outs say.
class ConnectionStream : public httplib::Stream {
 public:
  ConnectionStream(socket_t sock, std::chrono::microseconds readWait, std::chrono::microseconds writeWait)
      : sock_(sock), readWait_(readWait), writeWait_(writeWait) {}
  bool is_readable() const override { return ready(POLLIN, readWait_); }
  bool is_writable() const override { return ready(POLLOUT, writeWait_); }
  // httplib reads a request's lines a byte at a time: they come from a buffer, not a call each.
  ssize_t read(char* ptr, size_t size) override {
    if (held_ == taken_) {
      if (size >= sizeof buffer_) return is_readable() ? recv(sock_, ptr, size, 0) : -1;
      const ssize_t got = is_readable() ? recv(sock_, buffer_, sizeof buffer_, 0) : -1;
      if (got <= 0) return got;
      held_ = static_cast<size_t>(got);
      taken_ = 0;
    }
    const size_t n = std::min(size, held_ - taken_);
    std::memcpy(ptr, buffer_ + taken_, n);
    taken_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    return is_writable() ? send(sock_, ptr, size, MSG_NOSIGNAL) : -1;
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override { address(getpeername, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address(getsockname, ip, port); }
  socket_t socket() const override { return sock_; }

  // Waits up to wait for a request's first bytes (or the client's close, which the request's read
  // then meets), looking meanwhile whether `stopped` holds; whether they came.
  bool awaitRequest(std::chrono::milliseconds wait, const std::function<bool()>& stopped) const {
    if (taken_ < held_) return true;  // a next request sent with the last one
    for (auto left = wait; left > std::chrono::milliseconds(0) && !stopped(); left -= kStopLook)
      if (ready(POLLIN, std::min(left, std::chrono::milliseconds(kStopLook)))) return true;
    return false;
  }

 private:
  bool ready(short events, std::chrono::microseconds wait) const {
    pollfd p{sock_, events, 0};
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wait).count();
    return poll(&p, 1, static_cast<int>(ms)) > 0 && (p.revents & (events | POLLHUP | POLLERR)) != 0;
  }
  template <class Name>
  void address(Name name, std::string& ip, int& port) const {
    sockaddr_storage at{};
    socklen_t length = sizeof at;
    char host[NI_MAXHOST] = "", service[NI_MAXSERV] = "0";
    if (name(sock_, reinterpret_cast<sockaddr*>(&at), &length) == 0)
      getnameinfo(reinterpret_cast<sockaddr*>(&at), length, host, sizeof host, service, sizeof service,
                  NI_NUMERICHOST | NI_NUMERICSERV);
    ip = host;
    port = std::atoi(service);
  }
  socket_t sock_;
  std::chrono::microseconds readWait_, writeWait_;
  char buffer_[4096];
  size_t held_ = 0, taken_ = 0;  // bytes in buffer_, and those read from it
};

class PrinterServer : public httplib::Server {
 public:
  // listen() again on the bound socket only changes its backlog.
  bool widenBacklog(int backlog) { return ::listen(svr_sock_, backlog) == 0; }

 private:
  // The server's own loop over a connection waits for its first request only as long as it waits
  // for a next one on a kept connection (5 s): a client held up between its connect and its send
  // saw the connection closed unanswered. A printer waits a minute for the first request, and
  // ends a kept connection that idles as before; a stop ends either wait.
  bool process_and_close_socket(socket_t sock) override {
    ConnectionStream stream(
        sock, std::chrono::seconds(read_timeout_sec_) + std::chrono::microseconds(read_timeout_usec_),
        std::chrono::seconds(write_timeout_sec_) + std::chrono::microseconds(write_timeout_usec_));
    const auto stopped = [this] { return svr_sock_ == INVALID_SOCKET; };
    bool served = false;
    for (size_t left = keep_alive_max_count_; left > 0; --left) {
      const bool first = left == keep_alive_max_count_;
      if (!stream.awaitRequest(first ? kFirstRequestWait : std::chrono::seconds(keep_alive_timeout_sec_),
                               stopped))
        break;
      bool closed = false;
      served = process_request(stream, left == 1, closed, nullptr);
      if (!served || closed) break;
    }
    shutdown(sock, SHUT_RDWR);
    close(sock);
    return served;
  }
};

// One connection at a time, served on the thread that accepted it: a printer asked one thing at a
// time would otherwise pay a hand-off to a pool thread, and a wake-up on each side, per connection.
// The next connection waits to be accepted meanwhile.
class ServeOnAcceptingThread : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override { fn(); }
  void shutdown() override {}
};

// The connections a printer accepted, each handed to its queue once.
class CountingQueue : public httplib::TaskQueue {
 public:
  CountingQueue(httplib::TaskQueue* inner, std::atomic<size_t>& accepted)
      : inner_(inner), accepted_(accepted) {}
  void enqueue(std::function<void()> fn) override {
    accepted_.fetch_add(1, std::memory_order_relaxed);
    inner_->enqueue(std::move(fn));
  }
  void shutdown() override { inner_->shutdown(); }
  void on_idle() override { inner_->on_idle(); }

 private:
  std::unique_ptr<httplib::TaskQueue> inner_;
  std::atomic<size_t>& accepted_;
};

bool isStartOperation(const std::string& op) { return op == "StartJob" || op == "StartResource"; }
bool isEndOperation(const std::string& op) { return op == "EndJob" || op == "EndResource"; }

std::string topLevelValue(const Document& doc, const char* name) {
  for (const Node& n : doc.params)
    if (n.name == name) return n.value;
  return {};
}

void ignoreSigpipeOnce() {
  // The HTTP server writes with plain send(); a peer that went away must not end the process.
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) signal(SIGPIPE, SIG_IGN);
  });
}

}  // namespace

struct SimulatedPrinter::Impl {
  explicit Impl(PrinterProfile p, SimulatorOptions o) : profile(std::move(p)), options(o) {}

  mutable std::mutex mutex;  // profile, faults, jobs, received
  PrinterProfile profile;
  SimulatorOptions options;
  std::vector<ReceivedCommand> received;
  std::map<std::string, Job> jobs;
  std::deque<std::string> jobOrder;
  uint64_t nextJobNumber = 1001;

  std::atomic<size_t> accepted{0};  // connections, over the printer's life
  PrinterServer server;
  std::thread thread;
  uint16_t boundPort = 0;
  bool running = false;

  std::mutex stopMutex;
  std::condition_variable stopSignal;  // stopping, or the answers released
  std::atomic<bool> stopping{false};
  bool holding = false;  // under stopMutex

  PrinterProfile snapshot() const {
    std::lock_guard lock(mutex);
    return profile;
  }

  // Sleeps interruptibly; false when the printer is stopping.
  bool pause(std::chrono::milliseconds duration) {
    std::unique_lock lock(stopMutex);
    return !stopSignal.wait_for(lock, duration, [&] { return stopping.load(); });
  }

  void holdAnswers(bool hold) {
    {
      std::lock_guard lock(stopMutex);
      holding = hold;
    }
    stopSignal.notify_all();
  }

  // Waits while the answers are held: until released, or the printer stops.
  void awaitRelease() {
    std::unique_lock lock(stopMutex);
    stopSignal.wait(lock, [&] { return !holding || stopping.load(); });
  }

  std::optional<Fault> takeFault(const std::string& service, const std::string& operation) {
    for (auto it = profile.faults.begin(); it != profile.faults.end(); ++it) {
      if (!it->matches(service, operation)) continue;
      if (it->skip > 0) {
        --it->skip;
        return std::nullopt;
      }
      Fault f = *it;
      if (it->count > 0 && --it->count == 0) profile.faults.erase(it);
      return f;
    }
    return std::nullopt;
  }

  Job* rememberJob(Job job) {
    while (jobs.size() >= kRememberedJobs && !jobOrder.empty()) {
      jobs.erase(jobOrder.front());
      jobOrder.pop_front();
    }
    jobOrder.push_back(job.id);
    std::string id = job.id;
    return &(jobs[id] = std::move(job));
  }

  ServiceAnswer dispatch(const Document& cmd, const std::string& appData, std::string& answerJobId) {
    ServiceAnswer answer;
    const std::string& service = cmd.service;
    const std::string& operation = cmd.operation;
    if (service.empty() || operation.empty()) return answer.ng("ParameterError"), answer;
    if (!profile.supports(service)) return answer.ng("NotSupportService"), answer;
    nlohmann::json& serviceState = profile.services[service];
    if (!serviceState.is_object()) serviceState = nlohmann::json::object();
    std::string requestJobId = topLevelValue(cmd, "qolt:jobID");
    ServiceHandler handler = ServiceRegistry::instance().find(service, operation);
    ServiceRequest request{cmd, appData, requestJobId};

    if (isStartOperation(operation)) {
      // The printer's own ids carry letters, so that their case is part of them.
      std::string id = requestJobId.empty() ? "Job" + std::to_string(nextJobNumber++) : requestJobId;
      auto existing = jobs.find(id);
      if (existing != jobs.end() && existing->second.open) return answer.ng("AlreadyStart"), answer;
      if (existing != jobs.end()) {
        jobs.erase(existing);
        std::erase(jobOrder, id);
      }
      Job* job = rememberJob(Job{id, service, operation});
      if (handler) {
        ServiceContext ctx{profile, serviceState, job};
        handler(request, ctx, answer);
      }
      if (answer.ok)
        answerJobId = id;
      else
        job->open = false;
      return answer;
    }

    Job* job = nullptr;
    if (!requestJobId.empty()) {
      auto it = jobs.find(requestJobId);
      if (it == jobs.end() || it->second.service != service) return answer.ng("IllegalJobID"), answer;
      job = &it->second;
      answerJobId = requestJobId;
    }
    ServiceContext ctx{profile, serviceState, job};
    if (isEndOperation(operation)) {
      if (!job || !job->open) return answer.ng("IllegalJobID"), answer;
      if (handler) handler(request, ctx, answer);
      job->open = false;
      return answer;
    }
    if (!handler) return answer.ng("NotSupportOperation"), answer;
    if (job) ++job->bodyRequests;
    handler(request, ctx, answer);
    return answer;
  }

  // Records the command, then answers it as the service and the fault it meets say.
  Plan plan(const Document& cmd, const std::string& appData) {
    std::lock_guard lock(mutex);
    received.push_back({cmd, appData.size(), topLevelValue(cmd, "qolt:jobID")});
    std::optional<Fault> fault = takeFault(cmd.service, cmd.operation);
    if (fault && fault->kind == FaultKind::NoAnswer) return planNoAnswer(*fault);
    if (fault && fault->kind == FaultKind::HttpStatus) return planHttpStatus(*fault);
    ServiceAnswer answer;
    std::string jobId;
    if (fault && fault->kind == FaultKind::Ng)
      answer.ng(fault->detail);
    else
      answer = dispatch(cmd, appData, jobId);
    FollowAnswer follow;
    if (answer.followed.next) {
      follow = [this, service = cmd.service, next = answer.followed.next](std::vector<Node>& params,
                                                                          unsigned& delayMs) {
        std::lock_guard guard(mutex);
        return next(profile.services[service], params, delayMs);
      };
    }
    return planAnswer(cmd, answer, jobId, fault ? &*fault : nullptr, follow);
  }

  CommandExchange exchange() {
    return {options.maxRequestBytes,
            [this](const Document& cmd, const std::string& data) {
              Plan answer = plan(cmd, data);
              awaitRelease();
              return answer;
            },
            [this](std::chrono::milliseconds duration) { return pause(duration); }, &stopping};
  }
};

SimulatedPrinter::SimulatedPrinter(PrinterProfile profile, SimulatorOptions options)
    : impl_(std::make_unique<Impl>(std::move(profile), options)) {}

SimulatedPrinter::~SimulatedPrinter() { stop(); }

void SimulatedPrinter::start() {
  Impl& d = *impl_;
  if (d.running) return;
  if (!isLoopbackAddress(d.profile.address))
    throw std::runtime_error("printer \"" + d.profile.name + "\": refusing non-loopback address " +
                             d.profile.address);
  ignoreSigpipeOnce();
  const unsigned threads = d.options.threads;
  d.server.new_task_queue = [threads, &accepted = d.accepted]() -> httplib::TaskQueue* {
    if (threads <= 1) return new CountingQueue(new ServeOnAcceptingThread, accepted);
    return new CountingQueue(new httplib::ThreadPool(threads), accepted);
  };
  d.server.set_payload_max_length(size_t(d.options.maxRequestBytes) + (1u << 20));
  d.server.set_keep_alive_max_count(1000);
  d.server.set_tcp_nodelay(true);
  d.server.set_read_timeout(10, 0);
  d.server.set_write_timeout(10, 0);
  d.server.Post(velmora::qoltwire::kCommandPath,
                [exchange = d.exchange()](const httplib::Request& req, httplib::Response& res,
                                          const httplib::ContentReader& reader) {
                  serveCommand(exchange, req, res, reader);
                });
  d.server.Get("/", [&d](const httplib::Request&, httplib::Response& res) {
    res.set_content(webPage(d.snapshot()), "text/html; charset=utf-8");
  });
  int port = d.profile.port == 0
                 ? d.server.bind_to_any_port(d.profile.address)
                 : (d.server.bind_to_port(d.profile.address, d.profile.port) ? d.profile.port : -1);
  if (port <= 0)
    throw std::runtime_error("printer \"" + d.profile.name + "\": cannot listen on " + d.profile.address +
                             ":" + std::to_string(d.profile.port));
  if (!d.server.widenBacklog(kListenBacklog))
    throw std::runtime_error("printer \"" + d.profile.name + "\": cannot listen on " + d.profile.address);
  d.boundPort = uint16_t(port);
  d.stopping = false;
  d.thread = std::thread([&d] { d.server.listen_after_bind(); });
  d.running = true;
  // stop() only takes effect once the server runs: wait for it (bounded).
  for (int i = 0; i < 5000 && !d.server.is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void SimulatedPrinter::stop() {
  Impl& d = *impl_;
  if (!d.running) return;
  {
    std::lock_guard lock(d.stopMutex);
    d.stopping = true;
  }
  d.stopSignal.notify_all();
  d.server.stop();
  if (d.thread.joinable()) d.thread.join();
  d.running = false;
}

const std::string& SimulatedPrinter::name() const { return impl_->profile.name; }
const std::string& SimulatedPrinter::address() const { return impl_->profile.address; }
uint16_t SimulatedPrinter::port() const { return impl_->boundPort ? impl_->boundPort : impl_->profile.port; }

std::string SimulatedPrinter::endpoint() const {
  const std::string& a = address();
  bool v6 = a.find(':') != std::string::npos;
  return (v6 ? "[" + a + "]" : a) + ":" + std::to_string(port());
}

void SimulatedPrinter::update(const std::function<void(PrinterProfile&)>& change) {
  std::lock_guard lock(impl_->mutex);
  std::string name = impl_->profile.name, address = impl_->profile.address;
  change(impl_->profile);
  impl_->profile.name = name;  // the identity on the network stays
  impl_->profile.address = address;
}

PrinterProfile SimulatedPrinter::snapshot() const { return impl_->snapshot(); }

void SimulatedPrinter::injectFault(const Fault& fault) {
  std::lock_guard lock(impl_->mutex);
  if (fault.count != 0) impl_->profile.faults.push_back(fault);
}

void SimulatedPrinter::clearFaults() {
  std::lock_guard lock(impl_->mutex);
  impl_->profile.faults.clear();
}

void SimulatedPrinter::holdAnswers() { impl_->holdAnswers(true); }
void SimulatedPrinter::releaseAnswers() { impl_->holdAnswers(false); }

std::vector<ReceivedCommand> SimulatedPrinter::received() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->received;
}

size_t SimulatedPrinter::receivedCount(const std::string& service, const std::string& operation) const {
  std::lock_guard lock(impl_->mutex);
  size_t n = 0;
  for (const ReceivedCommand& c : impl_->received)
    if (c.command.service == service && c.command.operation == operation) ++n;
  return n;
}

size_t SimulatedPrinter::acceptedConnections() const { return impl_->accepted.load(); }

void SimulatedPrinter::clearReceived() {
  std::lock_guard lock(impl_->mutex);
  impl_->received.clear();
}

Fleet::~Fleet() { stop(); }

void Fleet::start(std::vector<PrinterProfile> profiles, SimulatorOptions options) {
  stop();
  try {
    for (PrinterProfile& p : profiles) {
      printers_.push_back(std::make_unique<SimulatedPrinter>(std::move(p), options));
      printers_.back()->start();
    }
  } catch (...) {
    stop();
    throw;
  }
}

void Fleet::stop() {
  for (auto& p : printers_) p->stop();
  printers_.clear();
}

SimulatedPrinter& Fleet::printer(const std::string& name) {
  for (auto& p : printers_)
    if (p->name() == name) return *p;
  throw std::out_of_range("no simulated printer named " + name);
}

std::vector<SimulatedPrinter*> Fleet::printers() {
  std::vector<SimulatedPrinter*> out;
  for (auto& p : printers_) out.push_back(p.get());
  return out;
}

}  // namespace velmora::simulator
