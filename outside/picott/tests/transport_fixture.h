#pragma once
// The transport plug-in beside the test, driven through its entry points against simulated printers
// on loopback: request records, results and the test fixture shared by the transport's tests.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "connection.h"
#include "platform/bundle.h"
#include "simulator/printer.h"
#include "simulator/service_registry.h"
#include "velmora/qolt_transport_binding.h"

namespace velmora::picott::test {

using namespace std::chrono;
using velmora::simulator::Fault;
using velmora::simulator::FaultKind;

inline velmora::TransportBinding& plugin() {
  static velmora::TransportBinding bound = [] {
    velmora::TransportBinding binding;
    velmora::platform::Bundle bundle(VELMORA_TEST_PLUGINS_DIR "/" PICOTT_BUNDLE_NAME);
    if (!bundle.bindAll(binding)) ADD_FAILURE() << bundle.error();
    return binding;
  }();
  return bound;
}

inline char kVzq[] = QOLT_NS_VENDOR_PREFIX;
inline char kVzqUri[] = QOLT_NS_VENDOR_URI;
inline const tagXmlNameSpace kNamespace = {kVzq, kVzqUri};

// A request record with its own storage.
struct Request {
  tagCmdSpec rec{};
  std::vector<tagXmlElemKeyValue> params;
  std::vector<std::string> texts;

  Request(const char* service, const char* operation) {
    std::strcpy(rec.service, service);
    std::strcpy(rec.operation, operation);
    texts.reserve(64);
    params.reserve(16);
  }
  char* keep(const std::string& s) { return texts.emplace_back(s).data(); }
  Request& param(const std::string& name, const std::string& value, bool cdata = false) {
    tagXmlElemKeyValue n{};
    n.pName = keep(name);
    n.pValue = keep(value);
    n.cdata = cdata;
    params.push_back(n);
    rec.pParamSet = params.data();
    rec.paramSetNum = uint32_t(params.size());
    return *this;
  }
};

inline const tagXmlElemKeyValue* findParam(const tagCmdSpec& answer, const char* name) {
  for (uint32_t i = 0; i < answer.paramSetNum; ++i)
    if (std::strcmp(answer.pParamSet[i].pName, name) == 0) return &answer.pParamSet[i];
  return nullptr;
}

inline std::string valueOf(const tagCmdSpec& answer, const char* name) {
  const tagXmlElemKeyValue* n = findParam(answer, name);
  return n && n->pValue ? n->pValue : "";
}

struct Result {
  unsigned code = 0;
  tagCmdSpec* answers = nullptr;
  unsigned count = 0;
  bool bidi = false;
  milliseconds elapsed{0};
  ~Result() { plugin().freeCommandResponse(answers, count); }
  const tagCmdSpec& first() const { return answers[0]; }
};

// One command on an open handle without callbacks; its answers are dropped.
inline unsigned sendOn(HPICOTT h, const tagConnectInfo& info, const Request& request) {
  tagCmdSpec* answers = nullptr;
  unsigned count = 0;
  bool bidi = false;
  const unsigned code = plugin().SendCommand(&info, nullptr, nullptr, &request.rec, &kNamespace, 1, &answers,
                                             &count, &bidi, h, nullptr, 0);
  plugin().freeCommandResponse(answers, count);
  return code;
}

// One status query on a connection of its own, opened and closed around it; its transport code.
inline unsigned statusQuery(const tagConnectInfo& info) {
  HPICOTT h = plugin().Initialize(&info, info.connType, "print", "GetStatus");
  if (!h) return PICOTT_E_GENERAL;
  const unsigned code = sendOn(h, info, Request("print", "GetStatus"));
  plugin().Terminate(h);
  return code;
}

// How often each transfer loop's thread has been put on a processor, by thread: unchanged while no
// transfer is handed to a loop (an idle loop sleeps until one is).
inline std::map<std::string, long> loopActivity() {
  std::map<std::string, long> activity;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (!std::getline(comm, name) || name != "picott-loop") continue;
    std::ifstream status(task.path() / "status");
    long switches = 0;
    for (std::string line; std::getline(status, line);)
      if (line.find("ctxt_switches:") != std::string::npos)
        switches += std::stol(line.substr(line.find(':') + 1));
    activity[task.path().filename().string()] = switches;
  }
  return activity;
}

// The transfer loops' threads started so far in this process (those of the plug-in's copy of the
// transport too): each holds four descriptors for the process's life.
inline size_t loopThreads() { return loopActivity().size(); }

inline tagConnectInfo connectionTo(const std::string& endpoint, uint32_t type = 1) {
  tagConnectInfo c{};
  c.connType = type;
  std::strncpy(c.address, endpoint.c_str(), sizeof(c.address) - 1);
  return c;
}

// Runs `body` on a thread that finds every place for driving an exchange taken, as a worker of a
// large refresh does: kDrivingPlaces threads each have a status query in flight to a
// printer that does not answer, until `body` has run and they cancel.
inline void onThreadHandingItsExchangesToTheLoops(const std::function<void()>& body) {
  velmora::simulator::PrinterProfile silent;
  silent.name = "silent";
  silent.address = "127.0.0.7";
  silent.services = {{"print", nlohmann::json::object()}};
  velmora::simulator::SimulatorOptions options;
  options.threads = kDrivingPlaces;  // a stalled answer holds a server thread
  velmora::simulator::Fleet holders;
  holders.start({silent}, options);
  tagConnectInfo info = connectionTo(holders.printer("silent").endpoint());
  // One exchange first: the simulated printer's HTTP library sets up what its threads share with
  // its first answer, and ThreadSanitizer cannot see that those answered at once after it agree.
  EXPECT_EQ(statusQuery(info), 0u);
  holders.printer("silent").injectFault(Fault{.kind = FaultKind::NoAnswer, .service = "print"});
  struct Places {
    std::mutex mutex;
    std::condition_variable changed;
    int taken = 0;
    std::atomic<bool> release{false};
  } places;
  info.pfnCancelCheck = [](void* user) { return static_cast<Places*>(user)->release.load() ? 1 : 0; };
  info.pCancelCheckArg = &places;
  std::vector<std::thread> threads;
  for (int i = 0; i < kDrivingPlaces; ++i) {
    threads.emplace_back([&] {
      struct Holder {
        Places* places;
        bool counted = false;
      } holder{&places};
      auto onWait = [](_tagCmdSpec*, void* user, void*) -> unsigned {
        auto* self = static_cast<Holder*>(user);
        if (!std::exchange(self->counted, true)) {  // the query is in flight: its place is taken
          std::lock_guard lock(self->places->mutex);
          ++self->places->taken;
          self->places->changed.notify_all();
        }
        return 0;
      };
      const tagPICOTT_CALLBACK_INFO waiting{onWait, &holder, nullptr, PICOTT_CALLBACK_RESPONSE_WAIT};
      HPICOTT h = plugin().Initialize(&info, info.connType, "print", "GetStatus");
      ASSERT_NE(h, nullptr);
      const Request request("print", "GetStatus");
      tagCmdSpec* answers = nullptr;
      unsigned count = 0;
      bool bidi = false;
      EXPECT_EQ(plugin().SendCommand(&info, nullptr, nullptr, &request.rec, &kNamespace, 1, &answers, &count,
                                     &bidi, h, &waiting, 1),
                PICOTT_E_CANCELLED);
      plugin().freeCommandResponse(answers, count);
      plugin().Terminate(h);
    });
  }
  {
    std::unique_lock lock(places.mutex);
    EXPECT_TRUE(places.changed.wait_for(lock, seconds(30), [&] { return places.taken == kDrivingPlaces; }));
  }
  std::thread(body).join();
  places.release = true;
  for (std::thread& t : threads) t.join();
}

class TransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(plugin().Initialize, nullptr);
    velmora::simulator::PrinterProfile v4;
    v4.name = "v4";
    v4.address = "127.0.0.5";
    v4.services = {{"print", nlohmann::json::object()}, {"test", nlohmann::json::object()}};
    velmora::simulator::PrinterProfile v6 = v4;
    v6.name = "v6";
    v6.address = "::1";
    fleet.start({v4, v6});
    connection = connectionTo(fleet.printer("v4").endpoint());
  }
  void TearDown() override {
    for (const char* op : {"Echo", "Progress", "Sized"})
      velmora::simulator::ServiceRegistry::instance().remove("test", op);
    unsetenv("VELMORA_PICOTT_ANSWER_TIMEOUT_MS");
    unsetenv("VELMORA_PICOTT_OVERALL_LIMIT_MS");
    unsetenv("VELMORA_PICOTT_MAX_ANSWER_BYTES");
  }

  HPICOTT open(const tagConnectInfo& c) {
    HPICOTT h = plugin().Initialize(&c, c.connType, "print", openedFor);
    if (h) handles.push_back(h);
    return h;
  }

  void run(Result& r, const Request& req, const std::vector<tagPICOTT_CALLBACK_INFO>& callbacks = {},
           const tagConnectInfo* c = nullptr) {
    const tagConnectInfo& info = c ? *c : connection;
    HPICOTT h = open(info);
    ASSERT_NE(h, nullptr);
    tagCommRetry retry{}, retryExt{};
    auto t0 = steady_clock::now();
    r.code = plugin().SendCommand(&info, &retry, &retryExt, &req.rec, &kNamespace, 1, &r.answers, &r.count,
                                  &r.bidi, h, callbacks.empty() ? nullptr : callbacks.data(),
                                  unsigned(callbacks.size()));
    r.elapsed = duration_cast<milliseconds>(steady_clock::now() - t0);
  }

  ~TransportTest() override {
    for (HPICOTT h : handles) plugin().Terminate(h);
  }

  // Runs `check` for a status query on the test's own thread, then for a connection of several
  // commands on a thread that hands its exchanges to the transfer loops: the two ways an exchange
  // is driven.
  void onBothRoutes(const std::function<void()>& check) {
    {
      SCOPED_TRACE("a status query on the test's own thread");
      check();
    }
    openedFor = "StartResource";
    onThreadHandingItsExchangesToTheLoops([&] {
      SCOPED_TRACE("a connection of several commands on a thread handing its exchanges on");
      check();
    });
    openedFor = "GetStatus";
  }

  velmora::simulator::Fleet fleet;
  tagConnectInfo connection{};
  const char* openedFor = "GetStatus";  // the operation open() opens a connection for
  std::vector<HPICOTT> handles;
};

inline void registerEcho() {
  velmora::simulator::ServiceRegistry::instance().add(
      "test", "Echo",
      [](const velmora::simulator::ServiceRequest& req, velmora::simulator::ServiceContext&,
         velmora::simulator::ServiceAnswer& a) {
        a.add("qolt:datasize", std::to_string(req.appData.size()));
        a.appData = req.appData;
      });
}

inline std::string randomBytes(size_t n) {
  std::string s(n, '\0');
  std::mt19937_64 rng(42);
  for (size_t i = 0; i + 8 <= n; i += 8) {
    uint64_t v = rng();
    std::memcpy(&s[i], &v, 8);
  }
  return s;
}

}  // namespace velmora::picott::test
