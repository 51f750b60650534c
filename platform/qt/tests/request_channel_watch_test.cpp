// The main loop's watch of a request channel: the first call once the loop runs, then one on
// every activity of the channel, and nothing after the watch is gone.
#include "platform/qt/request_channel_watch.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <future>
#include <optional>
#include <string>
#include <vector>

#include "platform/qt/widget_testing.h"
#include "platform/request_channel.h"

namespace velmora::platform::qt::test {
namespace {

using velmora::platform::qt::testing::processEvents;
using velmora::platform::qt::testing::waitFor;

constexpr char kChannel[] = "watch-test";

// Sends from another thread because the answer comes from the server on the main thread; sending
// from there would block the loop that has to answer. The event is copied into the task, which may
// outlive this function.
std::future<DeliveryResult> sendInBackground(const std::string& number) {
  const RequestEvent event{kOpenApplicationEvent, RequestDictionary{{"n", number}}};
  return std::async(std::launch::async, [event] { return sendRequest(kChannel, event, 5000); });
}

TEST(RequestChannelWatch, CallsOnceWhenTheLoopRunsThenOnEveryRequest) {
  std::vector<std::string> received;
  RequestServer server(kChannel,
                       [&](const RequestEvent& event) {
                         received.push_back(event.request ? event.request->at("n") : std::string("?"));
                         return RequestAnswer::Accepted;
                       },
                       {});
  ASSERT_EQ(server.listen(), RequestServer::ListenResult::Listening);
  int calls = 0;
  // Created after listen() has succeeded, so that the descriptor is that of a listening channel.
  RequestChannelWatch watch(server.fileDescriptor(), [&] {
    ++calls;
    server.processPending();
  });
  EXPECT_EQ(calls, 0) << "nothing runs before the loop";
  ASSERT_TRUE(waitFor([&] { return calls > 0; }));
  EXPECT_EQ(calls, 1) << "the first call comes without any activity";
  // The second request is sent only after the first was answered, which fixes the order in
  // received.
  for (const std::string number : {"1", "2"}) {
    std::future<DeliveryResult> sent = sendInBackground(number);
    // A wait of zero seconds only polls, so the loop keeps turning between the looks. Calling
    // get() straight away would stop the loop that serves the request.
    ASSERT_TRUE(waitFor([&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(sent.get().accepted()) << number;
  }
  EXPECT_EQ(received, (std::vector<std::string>{"1", "2"}));
}

TEST(RequestChannelWatch, WithoutAChannelMakesOnlyTheFirstCall) {
  int calls = 0;
  // -1 stands for no channel, so there is nothing whose activity could bring a second call.
  RequestChannelWatch watch(-1, [&] { ++calls; });
  ASSERT_TRUE(waitFor([&] { return calls > 0; }));
  processEvents(50);
  EXPECT_EQ(calls, 1);
}

TEST(RequestChannelWatch, GoneBeforeTheLoopRunsCallsNothing) {
  RequestServer server(kChannel, [](const RequestEvent&) { return RequestAnswer::Accepted; }, {});
  ASSERT_EQ(server.listen(), RequestServer::ListenResult::Listening);
  int calls = 0;
  // Optional, so that the watch can be destroyed while its server lives on.
  std::optional<RequestChannelWatch> watch;
  watch.emplace(server.fileDescriptor(), [&] { ++calls; });
  watch.reset();
  // A connection makes the channel readable: no watch is left to hear it.
  std::future<DeliveryResult> sent = sendInBackground("1");
  pollfd readable{server.fileDescriptor(), POLLIN, 0};
  // Proves that the connection has arrived before the loop turns; otherwise a count of zero could
  // just mean that nothing had happened yet.
  ASSERT_EQ(poll(&readable, 1, 5000), 1);
  processEvents(100);
  EXPECT_EQ(calls, 0);
  // The sender still waits for its answer, so the server is driven by hand here. The future from
  // std::async would otherwise block in its destructor until the send ended.
  ASSERT_TRUE(waitFor([&] {
    server.processPending();
    return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }));
}

}  // namespace
}  // namespace velmora::platform::qt::test
