#pragma once
// How much of the processor time the machine's host took from this virtual machine while a
// benchmark ran: the share of "steal" in the busy and stolen time of /proc/stat. On a shared host
// the fleet benchmarks are bound by the processors they get; a ratio measured while the host took
// half of them says more about the host than about the code.

#include <array>
#include <cstdio>
#include <limits>
#include <optional>

namespace velmora::test {

class HostStealMeter {
 public:
  HostStealMeter() : start_(read()) {}
  // Steal over busy plus steal since construction; NaN when the counters cannot tell: /proc/stat
  // unreadable, or a counter read lower than at the start.
  double stolenShare() const {
    const std::optional<Counters> now = read();
    if (!start_ || !now) return std::numeric_limits<double>::quiet_NaN();
    long long busy = 0;
    for (size_t i : {0, 1, 2, 5, 6}) busy += delta(*now, i);  // user nice system irq softirq
    const long long stolen = delta(*now, 7);
    if (busy < 0 || stolen < 0 || busy + stolen <= 0) return std::numeric_limits<double>::quiet_NaN();
    return double(stolen) / double(busy + stolen);
  }

 private:
  // user nice system idle iowait irq softirq steal
  using Counters = std::array<unsigned long long, 8>;
  static std::optional<Counters> read() {
    Counters fields{};
    FILE* file = std::fopen("/proc/stat", "r");
    if (!file) return std::nullopt;
    const int got = std::fscanf(file, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &fields[0], &fields[1],
                                &fields[2], &fields[3], &fields[4], &fields[5], &fields[6], &fields[7]);
    std::fclose(file);
    if (got != 8) return std::nullopt;
    return fields;
  }
  long long delta(const Counters& now, size_t field) const {
    return static_cast<long long>(now[field] - (*start_)[field]);
  }
  std::optional<Counters> start_;
};

}  // namespace velmora::test
