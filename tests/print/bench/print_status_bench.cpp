// PPGetStatusInfo against one idle simulated printer on loopback, from 1 and 32 threads, against a
// raw libcurl POST of the same request body over a new connection (what one status exchange costs
// at the least). Failed calls are counted, in total and by result.
//
//   print_status_bench   (defaults to --benchmark_repetitions=15 --benchmark_min_time=0.2
//                         --benchmark_enable_random_interleaving=true)
//
// One call from one thread mostly waits for the other side to be woken; on a shared host those
// wake-ups vary by half from one repetition to the next, so many short repetitions are taken and
// the median of their ratios is what counts. BM_StatusCallPaired makes both calls in turn, one of
// each per iteration, so that each pair meets the same host: its ratios, of the summed times of
// each thread's calls, move far less between runs than those of the two benchmarks apart. Its
// processor time is the calling threads' and, for the subject, the transport's transfer loops'.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "bench_baseline.h"
#include "print_plugin.h"
#include "qoltwire/command_document.h"
#include "qoltwire/multipart.h"
#include "qoltwire/wire_protocol.h"
#include "test_env.h"
#include "velmora/qolt_transport.h"

namespace velmora::print::test {

namespace {

struct Shared {
  velmora::simulator::Fleet fleet;
  velmora::print::test::PrintPlugin plugin;
  tagPipsConfig config{};
  std::string url;
  std::string contentType;  // header line
  std::string body;         // the multipart request body of one status call
};

// The request the plug-in sends, as the printer received it, framed as the transport frames it.
bool captureRequest(Shared& s) {
  tagPPStatusInfo* info = nullptr;
  unsigned int flags = 0x3F;
  if (s.plugin.PPGetStatusInfo(&s.config, &info, &flags) != 0) return false;
  s.plugin.PPReleaseStatusInfo(info);
  const auto received = s.fleet.printer("sim-lab-1").received();
  if (received.empty()) return false;
  std::string xml;
  if (!velmora::qoltwire::writeDocument(received.back().command, QOLT_NS_COMMON_URI,
                                        {{QOLT_NS_VENDOR_PREFIX, QOLT_NS_VENDOR_URI}}, xml))
    return false;
  const std::string boundary = velmora::qoltwire::makeBoundary();
  s.body = velmora::qoltwire::partOpen(boundary, velmora::qoltwire::kPartCommand,
                                       velmora::qoltwire::kXmlContentType, xml.size()) +
           xml + std::string(velmora::qoltwire::partClose()) + velmora::qoltwire::bodyClose(boundary);
  s.contentType = "Content-Type: " + velmora::qoltwire::multipartContentType(boundary);
  s.url = "http://" + s.fleet.printer("sim-lab-1").endpoint() + velmora::qoltwire::kCommandPath;
  return true;
}

Shared& shared() {
  static Shared* instance = [] {
    velmora::test::isolateUserFolders("print_status_bench");
    curl_global_init(CURL_GLOBAL_DEFAULT);
    auto* s = new Shared;
    std::vector<velmora::simulator::PrinterProfile> profiles = velmora::simulator::sampleFleet();
    profiles.resize(1);  // sim-lab-1: the idle printer with the full profile
    velmora::simulator::SimulatorOptions options;
    options.threads = 40;
    s->fleet.start(profiles, options);
    s->plugin.load();
    s->config = velmora::print::test::configFor(s->fleet.printer("sim-lab-1"));
    if (!captureRequest(*s)) s->body.clear();
    return s;
  }();
  return *instance;
}

// Failed calls of one thread, in total and by result.
struct Failures {
  int64_t total = 0;
  std::map<unsigned, int64_t> byResult;
  void add(unsigned result) {
    if (result == 0) return;
    ++total;
    ++byResult[result];
  }
};

// The subject: one status call; 0 or its result.
unsigned pluginCall(Shared& s) {
  tagPPStatusInfo* info = nullptr;
  unsigned int flags = 0x3F;
  const unsigned result = s.plugin.PPGetStatusInfo(&s.config, &info, &flags);
  if (result == 0) s.plugin.PPReleaseStatusInfo(info);
  return result;
}

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

// The baseline: one POST of the status request over a new connection, the answer read and dropped;
// 0, or curl's code, or the HTTP status other than 200.
unsigned rawPost(const Shared& s, curl_slist* headers) {
  CURL* easy = curl_easy_init();
  curl_easy_setopt(easy, CURLOPT_URL, s.url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, s.body.data());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(s.body.size()));
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
  const CURLcode code = curl_easy_perform(easy);
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(easy);
  if (code != CURLE_OK) return unsigned(code);
  return status == 200 ? 0 : unsigned(status);
}

// The raw POST's headers, for one thread.
class RawHeaders {
 public:
  explicit RawHeaders(const Shared& s)
      : list_(curl_slist_append(curl_slist_append(nullptr, s.contentType.c_str()), "Expect:")) {}
  ~RawHeaders() { curl_slist_free_all(list_); }
  RawHeaders(const RawHeaders&) = delete;
  RawHeaders& operator=(const RawHeaders&) = delete;
  curl_slist* get() const { return list_; }

 private:
  curl_slist* list_;
};

// Items processed, and the failed calls in total and by result (counters summed over the threads).
void finish(benchmark::State& state, const Failures& failures) {
  state.SetItemsProcessed(state.iterations() - failures.total);
  state.counters["failed"] = static_cast<double>(failures.total);
  for (const auto& [result, count] : failures.byResult)
    state.counters["failed_result_" + std::to_string(result)] = static_cast<double>(count);
}

// False, with the benchmark skipped, when there is no captured request for the raw POST to send.
bool requestCaptured(benchmark::State& state, const Shared& s) {
  if (!s.body.empty()) return true;
  state.SkipWithError("the status request could not be captured");
  return false;
}

void BM_PPGetStatusInfo(benchmark::State& state) {
  Shared& s = shared();
  Failures failures;
  for (auto _ : state) failures.add(pluginCall(s));
  finish(state, failures);
}

void BM_RawCurlPost(benchmark::State& state) {
  Shared& s = shared();
  if (!requestCaptured(state, s)) return;
  const RawHeaders headers(s);
  Failures failures;
  for (auto _ : state) failures.add(rawPost(s, headers.get()));
  finish(state, failures);
}

// Wall and processor time of one thread's calls of one kind, summed.
struct Spent {
  double wall = 0, cpu = 0;
};

// The processor time of the transport's transfer loops so far: the status exchange's bytes are
// moved there, off the calling thread, and only the subject uses them.
double transferLoopsCpuSeconds() {
  double total = 0;
  const std::filesystem::path tasks = "/proc/self/task";
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (!std::getline(comm, name) || name != "picott-loop") continue;
    std::ifstream schedstat(task.path() / "schedstat");  // nanoseconds on a processor first
    double ns = 0;
    if (schedstat >> ns) total += ns / 1e9;
  }
  return total;
}

double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

template <typename Call>
unsigned timed(Call call, Spent& spent) {
  const auto start = std::chrono::steady_clock::now();
  const double cpu = threadCpuSeconds();
  const unsigned result = call();
  spent.cpu += threadCpuSeconds() - cpu;
  spent.wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result;
}

// One call of each per iteration, the baseline first every other time: the subject's summed times
// against the baseline's, per thread (averaged over the threads). Failures count both kinds.
void BM_StatusCallPaired(benchmark::State& state) {
  Shared& s = shared();
  if (!requestCaptured(state, s)) return;
  const RawHeaders headers(s);
  Failures failures;
  Spent subject, baseline;
  bool baselineFirst = true;
  // The first thread counts the loops' time with its own calls' (the threads start and end their
  // calls together).
  const double loopsBefore = state.thread_index() == 0 ? transferLoopsCpuSeconds() : 0;
  for (auto _ : state) {
    if (baselineFirst) failures.add(timed([&] { return rawPost(s, headers.get()); }, baseline));
    failures.add(timed([&] { return pluginCall(s); }, subject));
    if (!baselineFirst) failures.add(timed([&] { return rawPost(s, headers.get()); }, baseline));
    baselineFirst = !baselineFirst;
  }
  if (state.thread_index() == 0) subject.cpu += transferLoopsCpuSeconds() - loopsBefore;
  finish(state, failures);
  if (baseline.wall > 0 && baseline.cpu > 0) {
    state.counters["wall_ratio"] =
        benchmark::Counter(subject.wall / baseline.wall, benchmark::Counter::kAvgThreads);
    state.counters["cpu_ratio"] =
        benchmark::Counter(subject.cpu / baseline.cpu, benchmark::Counter::kAvgThreads);
  }
}

BENCHMARK(BM_PPGetStatusInfo)->Threads(1)->Threads(32)->UseRealTime();
BENCHMARK(BM_RawCurlPost)->Threads(1)->Threads(32)->UseRealTime();
BENCHMARK(BM_StatusCallPaired)->Threads(1)->Threads(32)->UseRealTime();

}  // namespace

}  // namespace velmora::print::test

int main(int argc, char** argv) {
  std::vector<std::string> defaults = {"--benchmark_repetitions=15", "--benchmark_min_time=0.2",
                                       "--benchmark_enable_random_interleaving=true"};
  std::vector<char*> args = velmora::test::withDefaultFlags(argc, argv, defaults);
  const int result =
      velmora::test::runAgainstBaselines(static_cast<int>(args.size()) - 1, args.data(),
                                         {{"BM_PPGetStatusInfo", "BM_RawCurlPost"}}, {"BM_StatusCallPaired"});
  velmora::test::removeIsolatedFolders();
  return result;
}
