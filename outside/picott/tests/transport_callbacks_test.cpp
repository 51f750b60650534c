// The transport's callbacks: wait callbacks with interim answers and while idle, the expected
// response, the data size, and the cancel check.

#include <atomic>

#include "transport_fixture.h"

namespace velmora::picott::test {

namespace {

// "test"/"Progress": three interim answers 60 ms apart, the final one after finalDelayMs.
void registerProgress(unsigned finalDelayMs) {
  velmora::simulator::ServiceRegistry::instance().add(
      "test", "Progress",
      [finalDelayMs](const velmora::simulator::ServiceRequest&, velmora::simulator::ServiceContext&,
                     velmora::simulator::ServiceAnswer& a) {
        for (const char* step : {"processing", "busying", "success"})
          a.interims.push_back({60, {velmora::qoltwire::Node("qolt:jobprogress", step)}});
        a.finalDelayMs = finalDelayMs;
      });
}

}  // namespace

TEST_F(TransportTest, CallsTheWaitCallbacksWithEachInterimAnswerAndWhileIdle) {
  registerProgress(700);
  onBothRoutes([&] {
    struct Seen {
      std::vector<std::string> interims;
      int idle = 0;
      int expected = 0;
    } seen;
    auto onWait = [](_tagCmdSpec* answer, void* user, void*) -> unsigned {
      auto* s = static_cast<Seen*>(user);
      if (answer)
        s->interims.push_back(valueOf(*answer, "qolt:jobprogress"));
      else
        ++s->idle;
      return 0;
    };
    auto onExpected = [](_tagCmdSpec* answer, void* user, void*) -> unsigned {
      if (answer) ++static_cast<Seen*>(user)->expected;
      return 0;
    };
    Result r;
    run(r, Request("test", "Progress"),
        {{onWait, &seen, nullptr, PICOTT_CALLBACK_RESPONSE_WAIT},
         {onExpected, &seen, nullptr, PICOTT_CALLBACK_EXP_RESPONSE_WAIT}});
    ASSERT_EQ(r.code, 0u);
    EXPECT_EQ(seen.interims, (std::vector<std::string>{"processing", "busying", "success"}));
    EXPECT_EQ(seen.expected, 3);
    EXPECT_GE(seen.idle, 3);  // ~880 ms of waiting, ticks at least every 100 ms: room for a busy machine
    EXPECT_EQ(r.count, 1u);   // interim answers are not part of the result
  });
}

// Kind 8 answering non-zero means "the expected answer is here": success with that interim answer
// as the one answer, without waiting for the final one. Kind 2 answering non-zero still cancels.
TEST_F(TransportTest, ExpectedResponseWaitEndsTheExchangeWithTheInterimAnswer) {
  registerProgress(20000);  // held back far longer than any case may take; the fleet stop ends it
  struct Watch {
    std::string stopAt;  // the interim answer to stop at; empty: the first idle tick after one
    std::string last;    // the latest interim answer seen
  };
  auto onWait = [](_tagCmdSpec* answer, void* user, void*) -> unsigned {
    auto* w = static_cast<Watch*>(user);
    if (answer) w->last = valueOf(*answer, "qolt:jobprogress");
    if (w->stopAt.empty()) return !answer && !w->last.empty();
    return answer && w->last == w->stopAt;
  };
  struct Case {
    const char* what;
    uint32_t kind;
    std::string stopAt;
    unsigned code;
  } cases[] = {
      {"expected interim answer", PICOTT_CALLBACK_EXP_RESPONSE_WAIT, "busying", PICOTT_OK},
      {"idle tick after an interim answer", PICOTT_CALLBACK_EXP_RESPONSE_WAIT, "", PICOTT_OK},
      {"response wait", PICOTT_CALLBACK_RESPONSE_WAIT, "busying", PICOTT_E_CANCELLED},
  };
  for (const Case& c : cases) {
    Watch watch{c.stopAt, {}};
    Result r;
    run(r, Request("test", "Progress"), {{onWait, &watch, nullptr, c.kind}});
    EXPECT_EQ(r.code, c.code) << c.what;
    EXPECT_LT(r.elapsed.count(), 5000) << c.what;
    if (c.code != PICOTT_OK) {
      EXPECT_EQ(r.answers, nullptr) << c.what;
      continue;
    }
    ASSERT_EQ(r.count, 1u) << c.what;
    EXPECT_EQ(valueOf(r.first(), "qolt:jobprogress"), watch.last) << c.what;
    EXPECT_STREQ(r.first().operation, "ProgressResponse") << c.what;
  }

  // Nothing to hand back before any interim answer: a non-zero tick cancels.
  velmora::simulator::Fault slow{.kind = FaultKind::Delay};
  slow.delayMs = 20000;
  slow.count = 1;
  fleet.printer("v4").injectFault(slow);
  auto always = [](_tagCmdSpec*, void*, void*) -> unsigned { return 1; };
  Result early;
  run(early, Request("print", "GetStatus"), {{always, nullptr, nullptr, PICOTT_CALLBACK_EXP_RESPONSE_WAIT}});
  EXPECT_EQ(early.code, PICOTT_E_CANCELLED);
  EXPECT_EQ(early.answers, nullptr);
  EXPECT_LT(early.elapsed.count(), 5000);
}

TEST_F(TransportTest, CallsTheDataSizeCallbackBeforeTheData) {
  registerEcho();
  std::string data = "0123456789";
  Request req("test", "Echo");
  req.rec.pAppData = reinterpret_cast<unsigned char*>(data.data());
  req.rec.appDataSize = uint32_t(data.size());
  uint32_t size = 0;
  auto onSize = [](_tagCmdSpec* answer, void*, void* out) -> unsigned {
    *static_cast<uint32_t*>(out) = uint32_t(std::stoul(valueOf(*answer, "qolt:datasize")));
    return 0;
  };
  Result r;
  run(r, req, {{onSize, nullptr, &size, PICOTT_CALLBACK_DATASIZE}});
  ASSERT_EQ(r.code, 0u);
  EXPECT_EQ(size, 10u);

  auto refuse = [](_tagCmdSpec*, void*, void*) -> unsigned { return 0xFFFFFFFFu; };
  Result stopped;
  run(stopped, req, {{refuse, nullptr, nullptr, PICOTT_CALLBACK_DATASIZE}});
  EXPECT_EQ(stopped.code, PICOTT_E_INVALID_RESPONSE) << "a refused data size is an invalid answer";
  EXPECT_EQ(stopped.answers, nullptr);
}

// A query whose answer comes at once, as it may on the connection its thread's previous query
// kept, is still stopped by its send progress callback and by the cancel check, every time.
TEST_F(TransportTest, AnAnswerThatComesAtOnceIsStillStoppedByTheProgressCallbackAndTheCancelCheck) {
  std::atomic<bool> cancel{false};
  connection.pfnCancelCheck = [](void* flag) {
    return static_cast<std::atomic<bool>*>(flag)->load() ? 1 : 0;
  };
  connection.pCancelCheckArg = &cancel;
  auto stop = [](_tagCmdSpec*, void*, void*) -> unsigned { return 1; };
  onBothRoutes([&] {
    for (int round = 0; round < 20; ++round) {
      // Each stop follows an answered query, whose connection it is sent on.
      Result answered, answeredAgain, byCallback, byCancel;
      cancel = false;
      run(answered, Request("print", "GetStatus"));
      EXPECT_EQ(answered.code, 0u) << round;
      run(byCallback, Request("print", "GetStatus"),
          {{stop, nullptr, nullptr, PICOTT_CALLBACK_SEND_PROGRESS}});
      EXPECT_EQ(byCallback.code, PICOTT_E_CANCELLED) << round;
      run(answeredAgain, Request("print", "GetStatus"));
      EXPECT_EQ(answeredAgain.code, 0u) << round;
      cancel = true;
      run(byCancel, Request("print", "GetStatus"));
      EXPECT_EQ(byCancel.code, PICOTT_E_CANCELLED) << round;
    }
  });
}

TEST_F(TransportTest, CancelCheckStopsALongWaitWithinAboutATick) {
  fleet.printer("v4").injectFault(Fault{.kind = FaultKind::NoAnswer});
  std::atomic<bool> cancel{false};
  connection.pfnCancelCheck = [](void* flag) {
    return static_cast<std::atomic<bool>*>(flag)->load() ? 1 : 0;
  };
  onBothRoutes([&] {
    cancel = false;
    connection.pCancelCheckArg = &cancel;
    steady_clock::time_point cancelledAt;
    std::thread trigger([&] {
      std::this_thread::sleep_for(milliseconds(300));
      cancelledAt = steady_clock::now();
      cancel = true;
    });
    auto onWait = [](_tagCmdSpec*, void*, void*) -> unsigned {
      std::this_thread::sleep_for(milliseconds(100));  // as the command layer's wait callback does
      return 0;
    };
    Result r;
    run(r, Request("print", "GetStatus"), {{onWait, nullptr, nullptr, PICOTT_CALLBACK_RESPONSE_WAIT}});
    auto returnedAt = steady_clock::now();
    trigger.join();
    EXPECT_EQ(r.code, PICOTT_E_CANCELLED);
    EXPECT_LT(duration_cast<milliseconds>(returnedAt - cancelledAt).count(), 200);
  });
}

}  // namespace velmora::picott::test
