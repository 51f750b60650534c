#pragma once
// How much of the processor time the machine's host took from this virtual machine while a
// benchmark ran: the share of "steal" in the busy and stolen time of /proc/stat. On a shared host
// the fleet benchmarks are bound by the processors they get; a ratio measured while the host took
// half of them says more about the host than about the code.

#include <array>
#include <cstdio>

namespace velmora::test {

class HostStealMeter {
 public:
  HostStealMeter() : start_(read()) {}
  // Steal over busy plus steal since construction; 0 where /proc/stat cannot be read.
  double stolenShare() const {
    const std::array<unsigned long long, 8> now = read();
    unsigned long long busy = 0;
    for (size_t i : {0, 1, 2, 5, 6}) busy += now[i] - start_[i];  // user nice system irq softirq
    const unsigned long long stolen = now[7] - start_[7];
    return busy + stolen ? double(stolen) / double(busy + stolen) : 0;
  }

 private:
  // user nice system idle iowait irq softirq steal
  static std::array<unsigned long long, 8> read() {
    std::array<unsigned long long, 8> fields{};
    if (FILE* file = std::fopen("/proc/stat", "r")) {
      if (std::fscanf(file, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &fields[0], &fields[1], &fields[2],
                      &fields[3], &fields[4], &fields[5], &fields[6], &fields[7]) != 8)
        fields = {};
      std::fclose(file);
    }
    return fields;
  }
  std::array<unsigned long long, 8> start_;
};

}  // namespace velmora::test
