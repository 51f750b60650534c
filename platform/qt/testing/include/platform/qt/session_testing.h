#pragma once
// Support for tests of the staged applications at the session's end: a private Xvfb, which is what
// connects a Qt application to a session manager, a small session manager speaking XSMP for one
// client (over libSM), and the child processes they start.
#include <spawn.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora::platform::qt::testing {

// The exit status (128 + signal for a signal's end), or -1 when the process has not ended within the limit.
int waitExit(pid_t pid, std::chrono::milliseconds limit);

// Whether the child still runs; an ended one is left to be collected by waitExit.
bool running(pid_t pid);

// Starts args[0] with the test's environment, extraEnv's entries replacing its values.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
            posix_spawn_file_actions_t* actions = nullptr);

// A private X server on a display it picks itself; display() is empty when it did not start.
class PrivateXServer {
 public:
  PrivateXServer();
  ~PrivateXServer();
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// The session manager's side of XSMP for one client, on a local socket only: what the client
// answered, and the messages the test sends. Everything runs on the test's thread, in pump().
class SessionManager {
 public:
  struct Answers {
    int interactRequests = 0;
    int interactDones = 0;
    bool cancelShutdown = false;
    int saveDones = 0;
    bool saveSuccess = false;
    bool closed = false;
  };
  enum class Interaction { None, Any };

  SessionManager();
  ~SessionManager();
  SessionManager(const SessionManager&) = delete;
  SessionManager& operator=(const SessionManager&) = delete;

  // The value of SESSION_MANAGER for the client; empty when no local listener came up.
  const std::string& networkId() const;
  bool registered() const;
  const Answers& answers() const;
  void clearAnswers();

  // Accepts the client and handles its messages until done() holds, at most limit; whether it holds.
  bool pump(const std::function<bool()>& done, std::chrono::milliseconds limit);

  // Runs start, which starts the client, with the environment that connects a Qt application to
  // this session manager through x (the earlier values put back after); whether it registered.
  bool startClient(const PrivateXServer& x, const std::function<void()>& start);

  // Runs work on a thread of its own while answering on this one, for a start that waits for the
  // client, which waits for the session manager while its application object is made.
  void serveDuring(const std::function<void()>& work, std::chrono::milliseconds limit);

  // Messages to the client; none once its connection has gone.
  void saveYourself(bool shutdown, Interaction interaction);
  void shutdownCancelled();
  void saveComplete();
  void die();

  // A checkpoint: a save without shutdown, answered, then completed; whether the client answered.
  bool checkpoint();
  // A logout the client accepts (a save with shutdown, answered as a success) and the Die that
  // follows; whether the client accepted. The test then waits for the client's end.
  bool logout();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace velmora::platform::qt::testing
