// alWrite against the bare loop that any multi-process-safe appender needs (open with O_APPEND,
// flock, one write, close) for records of 200 bytes: one thread, eight threads on one file, and
// eight processes on one file, 12,500 records each per run. Records dropped because the file's
// lock stayed busy for 50 ms (result 4) are counted, and after each process run the file must
// hold every record written, whole.
//
//   applogger_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_baseline.h"
#include "platform/bundle.h"
#include "test_env.h"
#include "velmora/applogger.h"

namespace velmora::applogger::test {

namespace {

constexpr size_t kRecordBytes = 200;
constexpr int kProcesses = 8;
constexpr int kRecordsPerProcess = 12500;

PFN_alWrite g_write = nullptr;
std::string g_folder;
std::string g_message;  // makes alWrite's record kRecordBytes long

tagAPPLOGGER_INFO_t benchInfo(const std::string& name) {
  tagAPPLOGGER_INFO_t info{};
  std::snprintf(info.logPath, sizeof info.logPath, "%s/%s", g_folder.c_str(), name.c_str());
  std::strcpy(info.defaultLevels, "*");
  info.maxSize = 1ull << 40;  // no rotation while measuring
  info.rotationMode = 2;
  return info;
}

int writeRecord(tagAPPLOGGER_INFO_t& info) {
  return g_write("alwrite_bench.cpp", 42, &info, "comlib", "", 42, 'e', g_message.c_str());
}

// The baseline: what one record costs at the least when writers of several processes share a file.
bool bareAppend(const char* path, const char* record) {
  const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = flock(fd, LOCK_EX) == 0 && write(fd, record, kRecordBytes) == ssize_t(kRecordBytes);
  close(fd);
  return ok;
}

const char* bareRecord() {
  static const std::string record = std::string(kRecordBytes - 2, 'r') + "\r\n";
  return record.c_str();
}

uintmax_t fileSize(const std::string& path) {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

void BM_alWrite(benchmark::State& state) {
  auto info = benchInfo("threads.log");
  long written = 0, dropped = 0;
  for (auto _ : state) {
    const int rc = writeRecord(info);
    if (rc == 0)
      ++written;
    else if (rc == 4)
      ++dropped;
    else
      state.SkipWithError("alWrite failed");
  }
  state.SetItemsProcessed(written);
  state.counters["dropped"] = benchmark::Counter(static_cast<double>(dropped));
  if (state.thread_index() == 0) std::filesystem::remove(info.logPath);
}

void BM_BareAppend(benchmark::State& state) {
  const std::string path = g_folder + "/bare-threads.log";
  for (auto _ : state)
    if (!bareAppend(path.c_str(), bareRecord())) state.SkipWithError("bare append failed");
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) std::filesystem::remove(path);
}

// One run: kProcesses children append kRecordsPerProcess records each to path at once. Returns
// the records the writers reported dropped, or -1 when a child failed.
template <class Append>
long runProcesses(Append append) {
  int channel[2];
  if (pipe(channel) != 0) return -1;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t child = fork();
    if (child < 0) break;
    if (child == 0) {
      close(channel[0]);
      long dropped = 0;
      for (int i = 0; i < kRecordsPerProcess; ++i) {
        const int rc = append();
        if (rc == 4) ++dropped;
        if (rc != 0 && rc != 4) _exit(1);
      }
      const bool sent = write(channel[1], &dropped, sizeof dropped) == ssize_t(sizeof dropped);
      _exit(sent ? 0 : 1);
    }
    children.push_back(child);
  }
  close(channel[1]);
  long dropped = 0, got = 0;
  for (long each = 0; read(channel[0], &each, sizeof each) == ssize_t(sizeof each); ++got) dropped += each;
  close(channel[0]);
  bool allExited = children.size() == size_t(kProcesses) && got == kProcesses;
  for (pid_t child : children) {
    int status = 0;
    allExited =
        waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 && allExited;
  }
  return allExited ? dropped : -1;
}

template <class Append>
void measureProcesses(benchmark::State& state, const std::string& path, Append append) {
  long dropped = 0, runs = 0, incomplete = 0;
  for (auto _ : state) {
    std::filesystem::remove(path);
    const auto start = std::chrono::steady_clock::now();
    const long runDropped = runProcesses(append);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (runDropped < 0) {
      state.SkipWithError("a writer process failed");
      break;
    }
    dropped += runDropped;
    ++runs;
    // Every record written is in the file, whole: records of one length, so the size tells.
    const uintmax_t expected = uintmax_t(kProcesses * kRecordsPerProcess - runDropped) * kRecordBytes;
    if (fileSize(path) != expected) ++incomplete;
  }
  state.SetItemsProcessed(runs * kProcesses * kRecordsPerProcess - dropped);
  state.counters["runs"] = static_cast<double>(runs);
  state.counters["dropped"] = static_cast<double>(dropped);
  state.counters["incomplete_runs"] = static_cast<double>(incomplete);
  std::filesystem::remove(path);
}

void BM_alWriteProcesses(benchmark::State& state) {
  const std::string path = g_folder + "/processes.log";
  measureProcesses(state, path, [info = benchInfo("processes.log")]() mutable { return writeRecord(info); });
}

void BM_BareAppendProcesses(benchmark::State& state) {
  const std::string path = g_folder + "/bare-processes.log";
  measureProcesses(state, path, [&path] { return bareAppend(path.c_str(), bareRecord()) ? 0 : 2; });
}

void BM_alWriteFiltered(benchmark::State& state) {
  auto info = benchInfo("filtered.log");
  std::strcpy(info.defaultLevels, "e");
  for (auto _ : state) benchmark::DoNotOptimize(g_write(__FILE__, __LINE__, &info, "c", "", 0, 'd', "m"));
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_alWrite)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_BareAppend)->Threads(1)->Threads(8)->UseRealTime();
// Twenty runs of eight processes: two million records per repetition.
BENCHMARK(BM_alWriteProcesses)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareAppendProcesses)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_alWriteFiltered);

// The message that makes alWrite's record exactly kRecordBytes long in this process.
bool sizeMessage() {
  auto info = benchInfo("probe.log");
  g_message = "device answered NG for request";
  if (writeRecord(info) != 0) return false;
  const uintmax_t probe = fileSize(info.logPath);
  std::filesystem::remove(info.logPath);
  if (probe == 0 || probe > kRecordBytes) return false;
  g_message.append(kRecordBytes - probe, 'x');
  return true;
}

}  // namespace

}  // namespace velmora::applogger::test

int main(int argc, char** argv) {
  using namespace velmora::applogger::test;
  // Its own user folders: the logs, and the lock file the logger keeps for each log path in the
  // temporary folder (new paths every run), go with them.
  g_folder = velmora::test::isolateUserFolders("applogger_bench").string();
  g_write = velmora::platform::Bundle(VELMORA_TEST_PLUGINS_DIR "/" APPLOGGER_BUNDLE_NAME)
                .bind<PFN_alWrite>("alWrite");
  const int result =
      g_write && sizeMessage()
          ? velmora::test::runAgainstBaselines(
                argc, argv,
                {{"BM_alWrite", "BM_BareAppend"}, {"BM_alWriteProcesses", "BM_BareAppendProcesses"}})
          : 1;
  velmora::test::removeIsolatedFolders();
  return result;
}
