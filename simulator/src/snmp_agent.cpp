/*
 * Answers SNMP v2c GET requests over UDP on behalf of simulated printers. Each SnmpAgent binds its
 * sockets in start, then runs one thread that polls them, decodes a datagram, looks up the
 * requested names in a snapshot of the printer and sends the reply. stop wakes that thread through
 * an eventfd, joins it and only then closes the descriptors. FleetSnmpAgents runs one agent per
 * distinct address, all on the same port. The agents hold references to the printers, which must
 * outlive them.
 */
#include "simulator/snmp_agent.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <stdexcept>
#include <thread>

#include "snmpwire/snmp_message.h"

namespace velmora::simulator {
namespace {

using snmpwire::Message;
using snmpwire::Oid;
using snmpwire::parseOid;
using snmpwire::VarBind;

// valueOf compares a requested name with these as a whole, so asking for a parent of one of them
// finds nothing.
const char* const kDeviceIdOid = "1.3.6.1.4.1.2699.1.2.1.2.1.1.3.1";
const char* const kModelOid = "1.3.6.1.2.1.25.3.2.1.3.1";
const char* const kSerialNumberOid = "1.3.6.1.2.1.43.5.1.1.17.1";
const char* const kMacAddressOid = "1.3.6.1.2.1.2.2.1.6.1";
const char* const kSysDescrOid = "1.3.6.1.2.1.1.1.0";

// "02:00:5e:00:00:02" into its six bytes; empty when it is not that form.
std::string macBytes(const std::string& text) {
  unsigned b[6];
  // Catches trailing text: a seventh conversion makes the count differ from 6, so a longer string
  // is rejected.
  char tail;
  if (std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5],
                  &tail) != 6)
    return {};
  std::string bytes;
  for (unsigned v : b) bytes.push_back(static_cast<char>(v));
  return bytes;
}

// Tries IPv4 first, then IPv6, and sets the length to match the family found, as bind expects.
// False means the text is no numeric address.
bool fillSockaddr(const std::string& address, uint16_t port, sockaddr_storage* out, socklen_t* length) {
  std::memset(out, 0, sizeof *out);
  auto* in = reinterpret_cast<sockaddr_in*>(out);
  if (inet_pton(AF_INET, address.c_str(), &in->sin_addr) == 1) {
    in->sin_family = AF_INET;
    in->sin_port = htons(port);
    *length = sizeof *in;
    return true;
  }
  auto* in6 = reinterpret_cast<sockaddr_in6*>(out);
  if (inet_pton(AF_INET6, address.c_str(), &in6->sin6_addr) == 1) {
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(port);
    *length = sizeof *in6;
    return true;
  }
  return false;
}

// A bound datagram socket; -1 with errno set on failure.
int bindDatagram(const std::string& address, uint16_t port, bool shared, uint16_t* boundPort) {
  sockaddr_storage addr;
  socklen_t length = 0;
  if (!fillSockaddr(address, port, &addr, &length)) {
    errno = EINVAL;
    return -1;
  }
  // Non-blocking, because poll can report a datagram that is gone by the time it is read; recvfrom
  // then fails instead of hanging the thread.
  const int fd = socket(addr.ss_family, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  const int one = 1;
  // Lets several agents bind the same broadcast address and port, each with its own socket.
  if (shared) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), length) != 0) {
    // close may overwrite errno, and the caller reports the reason bind failed.
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  sockaddr_storage bound{};
  socklen_t boundLength = sizeof bound;
  // When port 0 was asked for, this is how the port the system picked becomes known.
  getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLength);
  *boundPort = ntohs(bound.ss_family == AF_INET ? reinterpret_cast<sockaddr_in&>(bound).sin_port
                                                : reinterpret_cast<sockaddr_in6&>(bound).sin6_port);
  return fd;
}

// An unknown name does not fail the request: its binding is marked kNoSuchObject and the others
// still get values. A MAC address that macBytes cannot read ends up in that last branch too.
VarBind valueOf(const Oid& name, const PrinterProfile& p) {
  VarBind v{name, snmpwire::kOctetString, "", 0};
  if (name == parseOid(kDeviceIdOid)) {
    v.octets = snmpDeviceId(p);
  } else if (name == parseOid(kModelOid)) {
    v.octets = p.model;
  } else if (name == parseOid(kSerialNumberOid)) {
    v.octets = p.serial;
  } else if (name == parseOid(kMacAddressOid) && !macBytes(p.mac).empty()) {
    v.octets = macBytes(p.mac);
  } else if (name == parseOid(kSysDescrOid)) {
    v.octets = "Velmora " + p.model;
  } else {
    v.type = snmpwire::kNoSuchObject;
  }
  return v;
}

}  // namespace

// A text under "device_id" in the printer's state replaces the built string entirely. Otherwise
// model X1 with serial 42 gives a string containing MDL:X1;CLS:PRINTER;SERIALNUMBER:42.
std::string snmpDeviceId(const PrinterProfile& p) {
  if (p.state.contains("device_id") && p.state["device_id"].is_string())
    return p.state["device_id"].get<std::string>();
  return "MFG:Velmora;CMD:QOLT;MDL:" + p.model + ";CLS:PRINTER;SERIALNUMBER:" + p.serial + ";SOJ:VRMP,VRMPu;";
}

struct SnmpAgent::Impl {
  const SimulatedPrinter& printer;
  SnmpAgentOptions options;
  int unicastFd = -1;
  int broadcastFd = -1;
  int wakeFd = -1;
  uint16_t port = 0;
  std::thread thread;
  // Atomic because the agent's thread counts while other threads may read it through answered().
  std::atomic<size_t> answered{0};

  Impl(const SimulatedPrinter& p, SnmpAgentOptions o) : printer(p), options(std::move(o)) {}

  // Call it only while no thread is serving. Resetting each descriptor to -1 makes a second call
  // harmless.
  void closeAll() {
    for (int* fd : {&unicastFd, &broadcastFd, &wakeFd})
      if (*fd >= 0) close(*fd), *fd = -1;
  }

  void answer(int from, std::vector<uint8_t>& buffer) {
    sockaddr_storage peer{};
    socklen_t peerLength = sizeof peer;
    const ssize_t n =
        recvfrom(from, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&peer), &peerLength);
    if (n <= 0) return;
    Message request;
    if (!snmpwire::decode(buffer.data(), static_cast<size_t>(n), &request)) return;
    // Requests with another version, command or community are dropped without a reply.
    if (request.version != snmpwire::kVersion2c || request.command != snmpwire::kGetRequest ||
        request.community != options.community)
      return;
    // One snapshot serves the whole request, so its bindings all describe the same state of the
    // printer.
    const PrinterProfile profile = printer.snapshot();
    // Starting from a copy sends the remaining fields back as they were received; only the command
    // and the bindings change.
    Message response = request;
    response.command = snmpwire::kResponse;
    response.varBinds.clear();
    for (const VarBind& v : request.varBinds) response.varBinds.push_back(valueOf(v.name, profile));
    std::vector<uint8_t> bytes;
    if (!snmpwire::encode(response, &bytes)) return;
    // Replies leave through the unicast socket even when the request came by broadcast, so the
    // sender sees the printer's own address as the source.
    if (sendto(unicastFd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&peer), peerLength) > 0)
      ++answered;
  }

  void serve() {
    std::vector<uint8_t> buffer(65536);
    while (true) {
      pollfd fds[3] = {{wakeFd, POLLIN, 0}, {unicastFd, POLLIN, 0}, {broadcastFd, POLLIN, 0}};
      // Without a broadcast socket the third slot is left out of the poll.
      const nfds_t count = broadcastFd >= 0 ? 3 : 2;
      // After EINTR the revents fields are still zero, so the loop simply polls again.
      if (poll(fds, count, -1) < 0 && errno != EINTR) return;
      // Checked before the sockets, so a stop takes precedence over requests still waiting.
      if (fds[0].revents) return;
      for (nfds_t i = 1; i < count; ++i)
        if (fds[i].revents & POLLIN) answer(fds[i].fd, buffer);
    }
  }
};

SnmpAgent::SnmpAgent(const SimulatedPrinter& printer, SnmpAgentOptions options)
    : impl_(std::make_unique<Impl>(printer, std::move(options))) {}

SnmpAgent::~SnmpAgent() { stop(); }

// Does nothing when already running. The thread is started last, once every descriptor is in
// place, and the failure paths above it close what was opened, so start can be tried again.
void SnmpAgent::start() {
  Impl& d = *impl_;
  if (d.thread.joinable()) return;
  const std::string& address = d.printer.address();
  if (!isLoopbackAddress(address))
    throw std::runtime_error("SNMP agent refuses non-loopback address " + address);
  d.unicastFd = bindDatagram(address, d.options.port, false, &d.port);
  if (d.unicastFd < 0) {
    // Copied before closeAll, whose close calls could change errno.
    const std::string reason = std::strerror(errno);
    d.closeAll();
    throw std::runtime_error("SNMP agent cannot bind " + address + ":" + std::to_string(d.options.port) +
                             ": " + reason);
  }
  const bool v4 = address.find(':') == std::string::npos;
  if (v4 && !d.options.broadcastAddress.empty()) {
    uint16_t ignored = 0;
    // Uses the port actually bound above, not the requested one, which may be 0.
    d.broadcastFd = bindDatagram(d.options.broadcastAddress, d.port, true, &ignored);
    if (d.broadcastFd < 0) {
      d.closeAll();
      throw std::runtime_error("SNMP agent cannot bind " + d.options.broadcastAddress);
    }
  }
  d.wakeFd = eventfd(0, EFD_CLOEXEC);
  if (d.wakeFd < 0) {
    d.closeAll();
    throw std::runtime_error("SNMP agent: no eventfd");
  }
  d.thread = std::thread([&d] { d.serve(); });
}

void SnmpAgent::stop() {
  Impl& d = *impl_;
  if (!d.thread.joinable()) return;
  const uint64_t one = 1;
  if (write(d.wakeFd, &one, sizeof one) < 0) {
    // An eventfd write fails only when its counter is full: a wake-up is pending anyway.
  }
  // Joining before closing keeps serve from polling a descriptor that is closed or already reused.
  d.thread.join();
  d.closeAll();
}

uint16_t SnmpAgent::port() const { return impl_->port; }
size_t SnmpAgent::answered() const { return impl_->answered; }

FleetSnmpAgents::~FleetSnmpAgents() { stop(); }

void FleetSnmpAgents::start(Fleet& fleet, SnmpAgentOptions options) {
  stop();
  // A free port for the first agent, then the same port for the others; another process may
  // hold it on one of the later addresses, so a few ports are tried.
  for (int attempt = 0; attempt < 5 && agents_.empty(); ++attempt) {
    SnmpAgentOptions each = options;
    std::set<std::string> addresses;
    try {
      for (SimulatedPrinter* p : fleet.printers()) {
        // Printers sharing an address get one agent, made for the first of them; agentOf returns
        // null for the others.
        if (!addresses.insert(p->address()).second) continue;
        auto agent = std::make_unique<SnmpAgent>(*p, each);
        agent->start();
        // The first agent may pick its port; the later ones must take the same. If it got 40001
        // and that is taken on the second address, start throws and the next attempt begins with a
        // new port.
        each.port = agent->port();
        agents_.emplace_back(p->name(), std::move(agent));
      }
      port_ = each.port;
    } catch (const std::runtime_error&) {
      stop();
      // A port fixed by the caller would be the same on each attempt, so its failure is passed on
      // at once; otherwise the fifth failure is.
      if (options.port != 0 || attempt == 4) throw;
    }
  }
}

void FleetSnmpAgents::stop() {
  // Destroying an agent stops it and joins its thread, so pointers from agentOf are invalid
  // afterwards.
  agents_.clear();
  port_ = 0;
}

SnmpAgent* FleetSnmpAgents::agentOf(const std::string& printerName) {
  for (auto& [name, agent] : agents_)
    if (name == printerName) return agent.get();
  return nullptr;
}

}  // namespace velmora::simulator
