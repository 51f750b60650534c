/*
 * Starts and collects child processes, runs an X server for them, and plays the session manager
 * for one client through libSM and libICE. The constructor of SessionManager opens the listeners;
 * after that, pump() accepts the client and reads its messages, and libSM calls the static
 * functions of State, which record what came in. The methods that send, and the waits built on
 * them, rely on the connection that those callbacks stored. Nothing is received outside pump(), so
 * a test has to pump after sending before it can see an answer.
 */
#include "platform/qt/session_testing.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

// Last: their macros (Bool, Status, True) would reach the headers above.
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

extern char** environ;
extern "C" int _IceTransNoListen(const char* protocol);  // libICE's own: listen on the local socket only

namespace velmora::platform::qt::testing {

using Clock = std::chrono::steady_clock;

// Looks at least once, even with a limit of zero, then about every 20 ms. Success collects the
// child, so its status can be had only once: exit(3) gives 3, an end by SIGTERM (15) gives 143.
int waitExit(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  do {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (Clock::now() < deadline);
  return -1;
}

// WNOWAIT leaves an ended child collectable. With WNOHANG, waitid also returns 0 when nothing has
// ended, and only the si_pid of 0 tells that case apart.
bool running(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
            posix_spawn_file_actions_t* actions) {
  std::vector<std::string> env = extraEnv;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    // The key keeps its "=", so an extra "HOME=/tmp/a" replaces the inherited HOME but leaves a
    // variable such as HOMEPAGE alone.
    const std::string key = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const std::string& extra : extraEnv) replaced = replaced || extra.rfind(key, 0) == 0;
    if (!replaced) env.push_back(entry);
  }
  // These arrays only point into args and env, which must stay unchanged until posix_spawn
  // returns. Both end with a null pointer, as exec requires.
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  // args[0] has to be a path, because posix_spawn does not search PATH; args must not be empty.
  if (posix_spawn(&pid, args[0].c_str(), actions, nullptr, argv.data(), envp.data()) != 0) return -1;
  return pid;
}

PrivateXServer::PrivateXServer() {
  int fds[2];
  if (pipe(fds) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Puts the pipe's write end on descriptor 3 in the child, the number -displayfd is given below.
  // The server writes its display number there, followed by a newline, once it has chosen one.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  pid_ = spawn({"/usr/bin/Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1280x800x24"}, {},
               &actions);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end must go, or the read below would never see the end of the
  // pipe if the server exits early.
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  // Gathers the digits one byte at a time, so "97" and a newline give ":97". The 100 ms slices let
  // the 20 second deadline be checked while the server is silent.
  while (Clock::now() < deadline && poll(&p, 1, 100) >= 0) {
    char c = 0;
    if ((p.revents & (POLLIN | POLLHUP)) == 0) continue;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (!number.empty()) display_ = ":" + number;
}

PrivateXServer::~PrivateXServer() {
  // Guards the kill: a pid of -1 would signal every process the test may signal.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  if (waitExit(pid_, std::chrono::seconds(10)) < 0)
    kill(pid_, SIGKILL), waitExit(pid_, std::chrono::seconds(5));
}

// Heap-allocated and owned by SessionManager, so its address stays fixed: libSM gets it as the
// callbacks' data. ice is the transport and sms the session protocol on top of it; sms is set
// later, and both are cleared together when the connection is lost.
struct SessionManager::State {
  IceListenObj* listeners = nullptr;
  IceListenObj listener = nullptr;
  int count = 0;
  std::string networkId;
  IceConn ice = nullptr;
  SmsConn sms = nullptr;
  bool registered = false;
  Answers answers;

  static Bool anyLocalHost(char*) { return True; }  // the listener is a local socket only

  // The new connection is still pending, and the handshake advances only as its messages are
  // processed, so this loop drives it for up to ten seconds. Only an accepted connection is stored
  // in ice; one that is rejected, broken or still pending is closed.
  void accept() {
    IceAcceptStatus status;
    IceConn connection = IceAcceptConnection(listener, &status);
    if (!connection) return;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    IceConnectStatus state = IceConnectPending;
    while ((state = IceConnectionStatus(connection)) == IceConnectPending && Clock::now() < deadline) {
      pollfd p{IceConnectionNumber(connection), POLLIN, 0};
      if (poll(&p, 1, 50) > 0 &&
          IceProcessMessages(connection, nullptr, nullptr) == IceProcessMessagesIOError)
        break;
    }
    if (state == IceConnectAccepted)
      ice = connection;
    else
      IceCloseConnection(connection);
  }

  // Called by libSM while messages are processed, when the client opens the session protocol. The
  // mask has to name each callback filled in below; a nonzero return accepts the client.
  static Status newClient(SmsConn sms, SmPointer data, unsigned long* mask, SmsCallbacks* callbacks,
                          char** /*failureReason*/) {
    auto* self = static_cast<State*>(data);
    self->sms = sms;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask |
            SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask |
            SmsGetPropertiesProcMask;
    callbacks->register_client = {&State::registerClient, self};
    callbacks->interact_request = {&State::interactRequest, self};
    callbacks->interact_done = {&State::interactDone, self};
    callbacks->save_yourself_request = {&State::saveYourselfRequest, self};
    callbacks->save_yourself_phase2_request = {&State::phase2Request, self};
    callbacks->save_yourself_done = {&State::saveYourselfDone, self};
    callbacks->close_connection = {&State::closeConnection, self};
    callbacks->set_properties = {&State::setProperties, self};
    callbacks->delete_properties = {&State::deleteProperties, self};
    callbacks->get_properties = {&State::getProperties, self};
    return 1;
  }
  // The callback owns previousId, which is null for a client without an earlier session. The
  // client gets a new id either way, and registered becomes true only if the reply succeeded.
  static Status registerClient(SmsConn sms, SmPointer data, char* previousId) {
    auto* self = static_cast<State*>(data);
    std::free(previousId);
    char* id = SmsGenerateClientID(sms);
    const Status status = SmsRegisterClientReply(sms, id);
    std::free(id);
    self->registered = status != 0;
    return status;
  }
  static void interactRequest(SmsConn sms, SmPointer data, int) {
    ++static_cast<State*>(data)->answers.interactRequests;
    SmsInteract(sms);  // granted at once: nobody else is interacting
  }
  static void interactDone(SmsConn, SmPointer data, Bool cancelShutdown) {
    auto* self = static_cast<State*>(data);
    ++self->answers.interactDones;
    // Stays true once a client has cancelled, whatever later interactions say, until
    // clearAnswers().
    self->answers.cancelShutdown = self->answers.cancelShutdown || cancelShutdown;
  }
  // A save the client asks for itself is not answered with one; saves start only from
  // saveYourself().
  static void saveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}
  // Granted at once, since there is no other client whose first phase must end before.
  static void phase2Request(SmsConn sms, SmPointer) { SmsSaveYourselfPhase2(sms); }
  static void saveYourselfDone(SmsConn, SmPointer data, Bool success) {
    auto* self = static_cast<State*>(data);
    ++self->answers.saveDones;
    self->answers.saveSuccess = success;
  }
  // Only notes the client's goodbye; the connection itself is dropped in pump() when reading from
  // it fails.
  static void closeConnection(SmsConn, SmPointer data, int count, char** reasons) {
    SmFreeReasons(count, reasons);
    static_cast<State*>(data)->answers.closed = true;
  }
  // The callback owns the array and its properties, so both are freed though nothing is kept;
  // getProperties accordingly returns none.
  static void setProperties(SmsConn, SmPointer, int count, SmProp** properties) {
    for (int i = 0; i < count; ++i) SmFreeProperty(properties[i]);
    std::free(properties);
  }
  static void deleteProperties(SmsConn, SmPointer, int count, char** names) {
    for (int i = 0; i < count; ++i) std::free(names[i]);
    std::free(names);
  }
  static void getProperties(SmsConn sms, SmPointer) { SmsReturnProperties(sms, 0, nullptr); }
};

SessionManager::SessionManager() : state_(std::make_unique<State>()) {
  char error[256] = {};
  // The default handler ends the process when the client goes; the test looks at that itself.
  IceSetIOErrorHandler([](IceConn) {});
  // Must come before IceListenForConnections, which opens the listeners of the transports still
  // enabled.
  _IceTransNoListen("tcp");
  _IceTransNoListen("inet");
  _IceTransNoListen("inet6");
  if (!SmsInitialize("velmora-test", "1.0", &State::newClient, state_.get(), &State::anyLocalHost,
                     sizeof error, error))
    return;
  int count = 0;
  if (!IceListenForConnections(&count, &state_->listeners, sizeof error, error)) return;
  for (int i = 0; i < count; ++i) {
    IceSetHostBasedAuthProc(state_->listeners[i], &State::anyLocalHost);
    char* id = IceGetListenConnectionString(state_->listeners[i]);
    // Takes the first listener whose id begins with "local/". If none does, or a step above fails,
    // networkId stays empty and listener null, and pump() accepts nobody.
    if (id && std::strncmp(id, "local/", 6) == 0 && state_->networkId.empty()) {
      state_->networkId = id;
      state_->listener = state_->listeners[i];
    }
    std::free(id);
  }
  state_->count = count;
}

SessionManager::~SessionManager() {
  if (state_->ice) IceCloseConnection(state_->ice);
  if (state_->listeners) IceFreeListenObjs(state_->count, state_->listeners);
}

const std::string& SessionManager::networkId() const { return state_->networkId; }
bool SessionManager::registered() const { return state_->registered; }
const SessionManager::Answers& SessionManager::answers() const { return state_->answers; }
void SessionManager::clearAnswers() { state_->answers = {}; }

// done() is tested before the first wait and again at the end, so a limit of zero just reports it.
// It runs on the calling thread.
bool SessionManager::pump(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  State& s = *state_;
  const auto deadline = Clock::now() + limit;
  while (!done() && Clock::now() < deadline) {
    std::vector<pollfd> fds;
    if (s.listener) fds.push_back({IceGetListenConnectionNumber(s.listener), POLLIN, 0});
    if (s.ice) fds.push_back({IceConnectionNumber(s.ice), POLLIN, 0});
    // The wait is short because done() may turn true without any message, as when serveDuring's
    // worker ends. With no descriptors this is a plain 20 ms pause.
    if (poll(fds.data(), fds.size(), 20) <= 0) continue;
    if (s.listener && (fds[0].revents & POLLIN) && !s.ice) s.accept();
    if (s.ice && (fds.back().revents & (POLLIN | POLLHUP))) {
      if (IceProcessMessages(s.ice, nullptr, nullptr) != IceProcessMessagesSuccess) {
        IceCloseConnection(s.ice);
        s.ice = nullptr;
        // Without sms the sending methods do nothing, so a test may still call them after the
        // client has gone.
        s.sms = nullptr;
        s.answers.closed = true;
      }
    }
  }
  return done();
}

bool SessionManager::startClient(const PrivateXServer& x, const std::function<void()>& start) {
  const std::vector<std::pair<std::string, std::string>> values = {
      {"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", x.display()}, {"SESSION_MANAGER", networkId()}};
  // An unset variable is kept as nullopt, apart from one set to an empty value, so that it is
  // unset again below.
  std::vector<std::optional<std::string>> earlier;
  for (const auto& [name, value] : values) {
    const char* now = std::getenv(name.c_str());
    earlier.push_back(now ? std::optional<std::string>(now) : std::nullopt);
    setenv(name.c_str(), value.c_str(), 1);
  }
  // The environment is the whole process's: it is changed before the worker starts and put back
  // after it is joined, so start must have launched the client by the time it returns.
  serveDuring(start, std::chrono::seconds(40));
  for (size_t i = 0; i < values.size(); ++i) {
    if (earlier[i])
      setenv(values[i].first.c_str(), earlier[i]->c_str(), 1);
    else
      unsetenv(values[i].first.c_str());
  }
  return pump([this] { return registered(); }, std::chrono::seconds(30));
}

void SessionManager::serveDuring(const std::function<void()>& work, std::chrono::milliseconds limit) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    done = true;
  });
  // The limit bounds only the answering. The join then waits for work however long it takes, as
  // the thread uses this call's locals.
  pump([&] { return done.load(); }, limit);
  worker.join();
}

void SessionManager::saveYourself(bool shutdown, Interaction interaction) {
  if (state_->sms)
    SmsSaveYourself(state_->sms, SmSaveBoth, shutdown,
                    interaction == Interaction::Any ? SmInteractStyleAny : SmInteractStyleNone, False);
}
void SessionManager::shutdownCancelled() {
  if (state_->sms) SmsShutdownCancelled(state_->sms);
}
void SessionManager::saveComplete() {
  if (state_->sms) SmsSaveComplete(state_->sms);
}
void SessionManager::die() {
  if (state_->sms) SmsDie(state_->sms);
}

bool SessionManager::checkpoint() {
  // Answers of an earlier save would otherwise end the wait at once.
  clearAnswers();
  saveYourself(false, Interaction::None);
  const bool answered = pump([this] { return answers().saveDones > 0; }, std::chrono::seconds(10));
  // Sent even if no answer came in time; the result does not say whether the client's save
  // succeeded.
  saveComplete();
  return answered;
}

bool SessionManager::logout() {
  clearAnswers();
  saveYourself(true, Interaction::Any);
  // An answer alone is not acceptance: the save must have succeeded and no interaction may have
  // cancelled the shutdown. Otherwise no Die is sent, and shutdownCancelled() is left to the test.
  const bool accepted = pump([this] { return answers().saveDones > 0; }, std::chrono::seconds(10)) &&
                        answers().saveSuccess && !answers().cancelShutdown;
  if (accepted) die();
  return accepted;
}

}  // namespace velmora::platform::qt::testing
