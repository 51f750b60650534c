// datagram_counter: counts the UDP datagrams to and from one port on the loopback interface of
// the network namespace it runs in, each once, as it is sent; for the fleet search test, which
// counts a search's queries and its printers' answers apart from the search and the printers.
//   datagram_counter PORT
// Prints "ready" once it counts; for each line read from its input, the counts since the line
// before: counts|<datagrams to PORT>|<from PORT>|<most from one sender>|<missed>. Ends at the end
// of its input.
#include <arpa/inet.h>
#include <linux/filter.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

constexpr unsigned kFrameSize = 256;
constexpr unsigned kBlockSize = 1u << 20;
constexpr unsigned kBlocks = 16;  // 65536 frames: a whole search's datagrams, read or not
constexpr unsigned kSnap = 128;

struct Counts {
  unsigned long to = 0, from = 0;
  std::map<std::string, unsigned long> bySender;
};

uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

void count(const uint8_t* ip, size_t length, uint16_t port, Counts& c) {
  const uint8_t* udp = nullptr;
  std::string sender;
  if (length >= 20 && ip[0] >> 4 == 4 && ip[9] == IPPROTO_UDP) {
    const size_t header = (ip[0] & 0x0f) * 4u;
    if (length < header + 4) return;
    udp = ip + header;
    sender.assign(reinterpret_cast<const char*>(ip + 12), 4);
  } else if (length >= 44 && ip[0] >> 4 == 6 && ip[6] == IPPROTO_UDP) {
    udp = ip + 40;
    sender.assign(reinterpret_cast<const char*>(ip + 8), 16);
  } else {
    return;
  }
  if (be16(udp + 2) == port) ++c.to;
  if (be16(udp) == port) {
    ++c.from;
    ++c.bySender[sender];
  }
}

// A packet socket on loopback that keeps only what is sent, each datagram once, in a ring.
int openCounter(uint8_t** ring) {
  const int fd = socket(AF_PACKET, SOCK_DGRAM, htons(ETH_P_ALL));
  if (fd < 0) return -1;
  sock_filter code[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<uint32_t>(SKF_AD_OFF + SKF_AD_PKTTYPE)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, PACKET_OUTGOING, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, kSnap),
      BPF_STMT(BPF_RET | BPF_K, 0),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
  const int version = TPACKET_V2;
  tpacket_req request{kBlockSize, kBlocks, kFrameSize, kBlockSize / kFrameSize * kBlocks};
  sockaddr_ll at{};
  at.sll_family = AF_PACKET;
  at.sll_protocol = htons(ETH_P_ALL);
  at.sll_ifindex = static_cast<int>(if_nametoindex("lo"));
  if (setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) != 0 ||
      setsockopt(fd, SOL_PACKET, PACKET_VERSION, &version, sizeof version) != 0 ||
      setsockopt(fd, SOL_PACKET, PACKET_RX_RING, &request, sizeof request) != 0 ||
      bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0)
    return -1;
  void* mapped = mmap(nullptr, size_t{kBlockSize} * kBlocks, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (mapped == MAP_FAILED) return -1;
  *ring = static_cast<uint8_t*>(mapped);
  return fd;
}

// Counts every frame the kernel has handed over and gives it back.
void drain(uint8_t* ring, unsigned* next, uint16_t port, Counts& c) {
  const unsigned frames = kBlockSize / kFrameSize * kBlocks;
  while (true) {
    auto* frame = reinterpret_cast<tpacket2_hdr*>(ring + size_t{*next} * kFrameSize);
    if (!(__atomic_load_n(&frame->tp_status, __ATOMIC_ACQUIRE) & TP_STATUS_USER)) return;
    count(reinterpret_cast<const uint8_t*>(frame) + frame->tp_net, frame->tp_snaplen, port, c);
    __atomic_store_n(&frame->tp_status, TP_STATUS_KERNEL, __ATOMIC_RELEASE);
    *next = (*next + 1) % frames;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PORT\n", argv[0]);
    return 2;
  }
  const auto port = static_cast<uint16_t>(std::strtoul(argv[1], nullptr, 10));
  uint8_t* ring = nullptr;
  const int fd = openCounter(&ring);
  if (fd < 0) {
    std::perror("datagram_counter");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  Counts counts;
  unsigned next = 0;
  while (true) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      std::perror("datagram_counter");
      return 1;
    }
    drain(ring, &next, port, counts);
    if (!(fds[1].revents & (POLLIN | POLLHUP))) continue;
    char line[64];
    if (!std::fgets(line, sizeof line, stdin)) return 0;
    drain(ring, &next, port, counts);
    tpacket_stats stats{};
    socklen_t length = sizeof stats;
    getsockopt(fd, SOL_PACKET, PACKET_STATISTICS, &stats, &length);
    unsigned long most = 0;
    for (const auto& [sender, n] : counts.bySender) most = std::max(most, n);
    std::printf("counts|%lu|%lu|%lu|%u\n", counts.to, counts.from, most, stats.tp_drops);
    std::fflush(stdout);
    counts = Counts{};
  }
}
