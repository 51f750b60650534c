// Loading a managed list of 2,000 and of 20,000 printers against parsing the same file with the
// XML parser plug-in alone, in one run (run by hand:
// build/obj/bench/mngprinterlistmodel_load_bench/mngprinterlistmodel_load_bench). The load reads
// every record in one streaming pass, with no document kept. LoadAgainstPlainParse times each load
// of 5,000, 10,000, 20,000 and 40,000 printers right after a plain libxml2 parse of its file with the same
// options, and reports their ratio, the load's time per printer (flat where the load is linear) and its page
// faults. All files are written before the first run and each load runs right after the parse of
// its file, each of the two timed from a heap whose freed small chunks are merged (mergeFreedChunks).
// The heap keeps the pages it frees: by default
// the last frees of a load (its list) hand them back to the kernel and the next load faults them
// in again, while those of a parse (its document, merged only later) do not, a difference of the
// loop alone (a console loads its list once). No test logger is installed: the lines go where a
// console without a log file sends them.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "MngPrinterListModel/MngPrinterList.h"
#include "XMLParser/XmlParser.h"
#include "test_env.h"

namespace velmora::mngprinterlistmodel::bench {
namespace {

constexpr int kSmall = 2000;
constexpr int kLarge = 20000;
constexpr int kQuarter = 5000;
constexpr int kHalf = 10000;
constexpr int kDouble = 40000;

// A list file of that many printers, written through the list's own save.
std::string writeList(int printers) {
  const std::string file =
      (velmora::test::currentTestRoot() / ("managed_list_" + std::to_string(printers) + ".xml")).string();
  CMngPrinterList list(true);
  for (int i = 0; i < printers; ++i) {
    CBasePrinterInfo printer;
    const std::string n = std::to_string(i);
    printer.SetDisplayName("printer " + n);
    printer.SetModelName("VZ-P9500");
    printer.SetSerialNo("SN" + n);
    char mac[18];
    std::snprintf(mac, sizeof mac, "02:00:5E:%02X:%02X:%02X", (i >> 16) & 0xff, (i >> 8) & 0xff, i & 0xff);
    printer.SetMacAddress(mac);
    printer.SetPortType("ipv4");
    printer.SetPortName("10." + std::to_string(i / 65536) + "." + std::to_string((i / 256) % 256) + "." +
                        std::to_string(i % 256));
    printer.SetPortOption("0");
    list.GetPrinterList()->Add(printer);
  }
  if (!list.Save(file.c_str(), true)) std::abort();
  return file;
}

const std::string& listFile(int printers) {
  static const std::map<int, std::string> files = {{kSmall, writeList(kSmall)},
                                                   {kQuarter, writeList(kQuarter)},
                                                   {kHalf, writeList(kHalf)},
                                                   {kLarge, writeList(kLarge)},
                                                   {kDouble, writeList(kDouble)}};
  return files.at(printers);
}

void ParseOnly(benchmark::State& state) {
  const std::string& file = listFile(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    CXmlParser parser;
    if (parser.Load(file.c_str()) != 0) state.SkipWithError("parse failed");
  }
}

void LoadList(benchmark::State& state) {
  const int printers = static_cast<int>(state.range(0));
  const std::string& file = listFile(printers);
  for (auto _ : state) {
    CMngPrinterList list(true);
    if (list.Load(file.c_str()) != 0 || static_cast<int>(list.GetPrinterList()->GetListSize()) != printers)
      state.SkipWithError("load failed");
  }
}

double secondsOf(const std::function<bool()>& run, bool& ok) {
  const auto start = std::chrono::steady_clock::now();
  ok = run() && ok;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double medianOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Merges the small chunks the heap holds free, as its next large request would. A timed run that
// followed the other one's frees would pay for merging them: the load's first large request came
// right after the parse's document, tens of thousands of nodes, was freed, and took a third of
// its time merging them.
void mergeFreedChunks() {
  void* large = std::malloc(64 * 1024);
  benchmark::DoNotOptimize(large);  // a request and its free that the compiler could drop
  std::free(large);
}

void LoadAgainstPlainParse(benchmark::State& state) {
  const int printers = static_cast<int>(state.range(0));
  const std::string& file = listFile(printers);
  // As the XML parser plug-in reads: no network, no entity substitution, errors not printed.
  constexpr int kOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  std::vector<double> plain, load;
  long faults = 0;
  bool ok = true;
  for (auto _ : state) {
    mergeFreedChunks();
    plain.push_back(secondsOf(
        [&] {
          xmlDocPtr document = xmlReadFile(file.c_str(), nullptr, kOptions);
          xmlFreeDoc(document);
          return document != nullptr;
        },
        ok));
    mergeFreedChunks();
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    load.push_back(secondsOf(
        [&] {
          CMngPrinterList list(true);
          return list.Load(file.c_str()) == 0 &&
                 static_cast<int>(list.GetPrinterList()->GetListSize()) == printers;
        },
        ok));
    getrusage(RUSAGE_SELF, &after);
    faults += after.ru_minflt - before.ru_minflt;
    state.SetIterationTime(load.back());
  }
  if (!ok) state.SkipWithError("parse or load failed");
  state.counters["plain_parse_ms"] = medianOf(plain) * 1000;
  state.counters["ratio_median"] = medianOf(load) / medianOf(plain);
  state.counters["ratio_min"] = *std::min_element(load.begin(), load.end()) / medianOf(plain);
  state.counters["load_us_per_printer"] = medianOf(load) * 1e6 / printers;
  state.counters["load_page_faults_per_printer"] = double(faults) / double(load.size()) / printers;
}

BENCHMARK(ParseOnly)->Arg(kSmall)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(LoadList)->Arg(kSmall)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(ParseOnly)->Arg(kLarge)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(LoadList)->Arg(kLarge)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(LoadAgainstPlainParse)
    ->Arg(kQuarter)
    ->Arg(kHalf)
    ->Arg(kLarge)
    ->Arg(kDouble)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);

}  // namespace
}  // namespace velmora::mngprinterlistmodel::bench

int main(int argc, char** argv) {
  if (mallopt(M_TRIM_THRESHOLD, 1 << 30) != 1) return 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The list files go to a folder of the run's own, removed at the end, not the working folder.
  velmora::test::isolateUserFolders("list_load_bench");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  velmora::test::removeIsolatedFolders();
  return 0;
}
