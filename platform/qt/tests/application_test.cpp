// The one way out: what the delegate's answers do, and that a request while it is being asked
// adds nothing.
#include "platform/qt/application.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/main_thread.h"
#include "platform/qt/widget_testing.h"
#include "waits.h"

namespace velmora::platform::qt::test {
namespace {

using Reply = ApplicationDelegate::TerminateReply;
using testing::processEvents;
using testing::waitFor;

class RecordingDelegate : public ApplicationDelegate {
 public:
  std::optional<int> applicationDidFinishLaunching() override {
    if (launch) launch();
    return std::nullopt;
  }
  TerminateReply applicationShouldTerminate() override {
    ++asked;
    if (whileAsked) whileAsked();
    return reply;
  }
  void applicationWillQuit() override { ++willQuit; }
  void applicationWillTerminate() override { ++willTerminate; }

  Reply reply = Reply::Now;
  std::function<void()> launch;
  std::function<void()> whileAsked;
  int asked = 0;
  int willQuit = 0;
  int willTerminate = 0;
};

TEST(Termination, TheDelegatesAnswerDecides) {
  const struct {
    const char* label;
    Reply reply;
    bool terminating;
  } cases[] = {{"now", Reply::Now, true}, {"cancel", Reply::Cancel, false}, {"later", Reply::Later, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    RecordingDelegate delegate;
    delegate.reply = c.reply;
    Application application(delegate);
    EXPECT_EQ(application.terminate(), c.terminating);
    EXPECT_EQ(application.terminating(), c.terminating);
    EXPECT_EQ(delegate.willQuit, c.terminating ? 1 : 0);
    EXPECT_EQ(delegate.willTerminate, 0) << "only after the event loop";
  }
}

TEST(Termination, ALaterAnswerWaitsForTheReply) {
  RecordingDelegate delegate;
  delegate.reply = Reply::Later;
  Application application(delegate);
  EXPECT_FALSE(application.terminate());
  EXPECT_FALSE(application.terminate()) << "a request while the reply is awaited";
  EXPECT_EQ(delegate.asked, 1);
  application.replyToApplicationShouldTerminate(false);
  EXPECT_FALSE(application.terminating());
  EXPECT_FALSE(application.terminate());
  EXPECT_EQ(delegate.asked, 2) << "asked again once the last request was refused";
  application.replyToApplicationShouldTerminate(true);
  EXPECT_TRUE(application.terminating());
  EXPECT_EQ(delegate.willQuit, 1);
  EXPECT_TRUE(application.terminate());
  EXPECT_EQ(delegate.asked, 2);
}

TEST(Termination, ARequestWhileTheDelegateIsAskedAddsNothing) {
  RecordingDelegate delegate;
  Application application(delegate);
  bool nested = true;
  delegate.whileAsked = [&] { nested = application.terminate(); };
  EXPECT_TRUE(application.terminate());
  EXPECT_FALSE(nested);
  EXPECT_EQ(delegate.asked, 1);
  EXPECT_EQ(delegate.willQuit, 1);
}

TEST(Termination, RunEndsWithTheDelegatesEndOnce) {
  RecordingDelegate delegate;
  Application application(delegate);
  application.requestTermination();  // queued: runs once the event loop does
  EXPECT_EQ(delegate.asked, 0);
  EXPECT_EQ(testing::runWithin([&] { return application.run(); }, std::chrono::seconds(10)), 0);
  EXPECT_EQ(delegate.asked, 1);
  EXPECT_EQ(delegate.willTerminate, 1);
}

// The session manager's Die arrives as a Quit event. While a question of the launch is up, with no
// window shown, it must still end the application through the delegate, not leave it running on.
TEST(Termination, TheSessionsEndDuringALaunchQuestionEndsTheRun) {
  RecordingDelegate delegate;
  Application application(delegate);
  delegate.launch = [&] {
    QDialog question;
    question.setModal(true);
    QTimer::singleShot(50, [] {
      QEvent quit(QEvent::Quit);
      QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    });
    QTimer::singleShot(100, &question, [&] {
      if (application.terminating()) question.reject();  // as the application's own quit does
    });
    question.exec();
  };
  EXPECT_EQ(testing::runWithin([&] { return application.run(); }, std::chrono::seconds(10)), 0);
  EXPECT_EQ(delegate.asked, 1);
  EXPECT_TRUE(application.terminating());
  EXPECT_EQ(delegate.willTerminate, 1);
}

TEST(Termination, ASessionsEndTheDelegateRefusesKeepsTheApplication) {
  RecordingDelegate delegate;
  delegate.reply = Reply::Cancel;
  Application application(delegate);
  QEvent quit(QEvent::Quit);
  QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
  EXPECT_EQ(delegate.asked, 1);
  EXPECT_FALSE(application.terminating());
}

// Once the application's loop has ended nothing serves the main thread's queue: a worker that
// then hands a call over and waits returns by itself, the call unrun. Once the application has
// gone, what runs next in the process has its queue again.
TEST(Termination, AWaitingHandOffAfterTheLoopHasEndedReturnsUnrun) {
  std::atomic<bool> ran{false}, returned{false};
  bool ended = false;
  {
    RecordingDelegate delegate;
    Application application(delegate);
    delegate.launch = [&] { QTimer::singleShot(0, [&] { application.terminate(); }); };
    EXPECT_EQ(application.run(), 0);
    std::thread worker([&] {
      runOnMainThread([&] { ran = true; }, true);
      returned = true;
    });
    ended = velmora::test::waitUntil([&] { return returned.load(); }, std::chrono::seconds(3));
    if (!ended) processEvents(100);  // lets a worker that waits go
    worker.join();
  }
  EXPECT_TRUE(ended) << "the waiting worker returned by itself";
  EXPECT_FALSE(ran);
  std::thread([&] { runOnMainThread([&] { ran = true; }); }).join();
  EXPECT_TRUE(waitFor([&] { return ran.load(); }, std::chrono::seconds(5)));
}

}  // namespace
}  // namespace velmora::platform::qt::test
