// The staged console under a session manager speaking XSMP (a small one here, over libSM): a
// logout while a status refresh runs is refused, a checkpoint leaves the console running, and a
// logout while it is idle ends it through its termination order. The console runs on its X
// platform under a private Xvfb, which is what connects it to the session manager.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "MngPrinterListModel/MngPrinterListModel.h"
#include "PrinterList/PrinterList.h"
#include "simulator/printer.h"
#include "simulator/sample_fleet.h"

// Last: their macros (Bool, Status, True) would reach the headers above.
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

extern char** environ;
extern "C" int _IceTransNoListen(const char* protocol);  // libICE's own: listen on the local socket only

namespace velmora::consoleui::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The exit status, or -1 when the process has not ended within the limit.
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

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
            posix_spawn_file_actions_t* actions = nullptr) {
  std::vector<std::string> env = extraEnv;  // these replace the test's own values
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string key = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const std::string& extra : extraEnv) replaced = replaced || extra.rfind(key, 0) == 0;
    if (!replaced) env.push_back(entry);
  }
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0].c_str(), actions, nullptr, argv.data(), envp.data()) != 0) return -1;
  return pid;
}

// A private X server on a display it picks itself.
class PrivateXServer {
 public:
  PrivateXServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    pid_ = spawn({"/usr/bin/Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1280x800x24"}, {},
                 &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline && poll(&p, 1, 100) >= 0) {
      char c = 0;
      if ((p.revents & (POLLIN | POLLHUP)) == 0) continue;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~PrivateXServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    if (waitExit(pid_, std::chrono::seconds(10)) < 0)
      kill(pid_, SIGKILL), waitExit(pid_, std::chrono::seconds(5));
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// The session manager's side of XSMP for one client: what the client answered, and the messages
// the test sends. Everything runs on the test's thread, in pump().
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

  SessionManager() {
    char error[256] = {};
    // The default handler ends the process when the console goes; the test looks at that itself.
    IceSetIOErrorHandler([](IceConn) {});
    _IceTransNoListen("tcp");
    _IceTransNoListen("inet");
    _IceTransNoListen("inet6");
    if (!SmsInitialize("velmora-test", "1.0", &SessionManager::newClient, this, &SessionManager::anyLocalHost,
                       sizeof error, error))
      return;
    int count = 0;
    if (!IceListenForConnections(&count, &listeners_, sizeof error, error)) return;
    for (int i = 0; i < count; ++i) {
      IceSetHostBasedAuthProc(listeners_[i], &SessionManager::anyLocalHost);
      char* id = IceGetListenConnectionString(listeners_[i]);
      if (id && std::strncmp(id, "local/", 6) == 0 && networkId_.empty()) {
        networkId_ = id;
        listener_ = listeners_[i];
      }
      std::free(id);
    }
    count_ = count;
  }
  ~SessionManager() {
    if (ice_) IceCloseConnection(ice_);
    if (listeners_) IceFreeListenObjs(count_, listeners_);
  }
  const std::string& networkId() const { return networkId_; }
  bool registered() const { return registered_; }
  const Answers& answers() const { return answers_; }
  void clearAnswers() { answers_ = {}; }

  // Accepts the client and handles its messages for up to `ms` or until done() holds.
  bool pump(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!done() && Clock::now() < deadline) {
      std::vector<pollfd> fds;
      if (listener_) fds.push_back({IceGetListenConnectionNumber(listener_), POLLIN, 0});
      if (ice_) fds.push_back({IceConnectionNumber(ice_), POLLIN, 0});
      if (poll(fds.data(), fds.size(), 20) <= 0) continue;
      if (listener_ && (fds[0].revents & POLLIN) && !ice_) accept();
      if (ice_ && (fds.back().revents & (POLLIN | POLLHUP))) {
        if (IceProcessMessages(ice_, nullptr, nullptr) != IceProcessMessagesSuccess) {
          IceCloseConnection(ice_);
          ice_ = nullptr;
          sms_ = nullptr;
          answers_.closed = true;
        }
      }
    }
    return done();
  }

  // Messages to the client; none once its connection has gone.
  void saveYourself(bool shutdown, int interactStyle) {
    if (sms_) SmsSaveYourself(sms_, SmSaveBoth, shutdown, interactStyle, False);
  }
  void shutdownCancelled() {
    if (sms_) SmsShutdownCancelled(sms_);
  }
  void saveComplete() {
    if (sms_) SmsSaveComplete(sms_);
  }
  void die() {
    if (sms_) SmsDie(sms_);
  }

 private:
  static Bool anyLocalHost(char*) { return True; }  // the listener is a local socket only

  void accept() {
    IceAcceptStatus status;
    IceConn connection = IceAcceptConnection(listener_, &status);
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
      ice_ = connection;
    else
      IceCloseConnection(connection);
  }

  static Status newClient(SmsConn sms, SmPointer data, unsigned long* mask, SmsCallbacks* callbacks,
                          char** /*failureReason*/) {
    auto* self = static_cast<SessionManager*>(data);
    self->sms_ = sms;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask |
            SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask |
            SmsGetPropertiesProcMask;
    callbacks->register_client = {&SessionManager::registerClient, self};
    callbacks->interact_request = {&SessionManager::interactRequest, self};
    callbacks->interact_done = {&SessionManager::interactDone, self};
    callbacks->save_yourself_request = {&SessionManager::saveYourselfRequest, self};
    callbacks->save_yourself_phase2_request = {&SessionManager::phase2Request, self};
    callbacks->save_yourself_done = {&SessionManager::saveYourselfDone, self};
    callbacks->close_connection = {&SessionManager::closeConnection, self};
    callbacks->set_properties = {&SessionManager::setProperties, self};
    callbacks->delete_properties = {&SessionManager::deleteProperties, self};
    callbacks->get_properties = {&SessionManager::getProperties, self};
    return 1;
  }
  static Status registerClient(SmsConn sms, SmPointer data, char* previousId) {
    auto* self = static_cast<SessionManager*>(data);
    std::free(previousId);
    char* id = SmsGenerateClientID(sms);
    const Status status = SmsRegisterClientReply(sms, id);
    std::free(id);
    self->registered_ = status != 0;
    return status;
  }
  static void interactRequest(SmsConn sms, SmPointer data, int) {
    ++static_cast<SessionManager*>(data)->answers_.interactRequests;
    SmsInteract(sms);  // granted at once: nobody else is interacting
  }
  static void interactDone(SmsConn, SmPointer data, Bool cancelShutdown) {
    auto* self = static_cast<SessionManager*>(data);
    ++self->answers_.interactDones;
    self->answers_.cancelShutdown = self->answers_.cancelShutdown || cancelShutdown;
  }
  static void saveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}
  static void phase2Request(SmsConn sms, SmPointer) { SmsSaveYourselfPhase2(sms); }
  static void saveYourselfDone(SmsConn, SmPointer data, Bool success) {
    auto* self = static_cast<SessionManager*>(data);
    ++self->answers_.saveDones;
    self->answers_.saveSuccess = success;
  }
  static void closeConnection(SmsConn sms, SmPointer data, int count, char** reasons) {
    SmFreeReasons(count, reasons);
    static_cast<SessionManager*>(data)->answers_.closed = true;
    (void)sms;
  }
  static void setProperties(SmsConn, SmPointer, int count, SmProp** properties) {
    for (int i = 0; i < count; ++i) SmFreeProperty(properties[i]);
    std::free(properties);
  }
  static void deleteProperties(SmsConn, SmPointer, int count, char** names) {
    for (int i = 0; i < count; ++i) std::free(names[i]);
    std::free(names);
  }
  static void getProperties(SmsConn sms, SmPointer) { SmsReturnProperties(sms, 0, nullptr); }

  IceListenObj* listeners_ = nullptr;
  IceListenObj listener_ = nullptr;
  int count_ = 0;
  std::string networkId_;
  IceConn ice_ = nullptr;
  SmsConn sms_ = nullptr;
  bool registered_ = false;
  Answers answers_;
};

// Whether the child still runs; an ended one is left to be collected by waitExit.
bool running(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

TEST(SessionEnd, ALogoutDuringARefreshIsRefusedACheckpointKeepsTheConsoleAndAnIdleLogoutEndsIt) {
  PrivateXServer x;
  if (x.display().empty()) GTEST_SKIP() << "Xvfb did not start";
  SessionManager manager;
  ASSERT_FALSE(manager.networkId().empty()) << "no local ICE listener";

  // One printer that answers its status requests late, so the first refresh lasts.
  simulator::Fleet fleet;
  std::vector<simulator::PrinterProfile> profiles = {simulator::sampleFleet().front()};
  fleet.start(profiles);
  simulator::SimulatedPrinter& printer = *fleet.printers().front();
  simulator::Fault slow;
  slow.service = "print";
  slow.operation = "GetStatus";
  slow.delayMs = 4000;
  slow.count = 1;  // the first refresh only
  printer.injectFault(slow);
  const std::string support = std::string(std::getenv("XDG_DATA_HOME")) + "/Velmora/Orvane";
  {
    fs::create_directories(support);
    CMngPrinterListModel model(nullptr);
    CPrinterList list;
    CBasePrinterInfo record;
    record.SetDisplayName(printer.name());
    record.SetModelName(printer.snapshot().model);
    record.SetPortType("ipv4");
    record.SetPortName(printer.endpoint());
    record.SetMacAddress(printer.snapshot().mac);
    list.Add(record);
    model.ChangeCurrentPrinterList(list);
    model.SetLoadedPrinterListVersion("1.0.0");
    ASSERT_TRUE(model.SaveCurrentPrinterList((support + "/mng_printer_list.xml").c_str(), true));
  }

  const pid_t console = spawn({VELMORA_CONSOLE_EXECUTABLE}, {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + x.display(),
                                                             "SESSION_MANAGER=" + manager.networkId()});
  ASSERT_GT(console, 0);
  struct Reaper {  // a console left running by a failed step goes with the test
    pid_t pid;
    ~Reaper() {
      if (!running(pid)) return;
      kill(pid, SIGKILL);
      waitExit(pid, std::chrono::seconds(10));
    }
  } reaper{console};
  EXPECT_TRUE(manager.pump([&] { return manager.registered(); }, std::chrono::seconds(30)))
      << "the console did not register with the session manager";
  if (!manager.registered()) return;
  ASSERT_TRUE(manager.pump([&] { return printer.receivedCount("print", "GetStatus") > 0; },
                           std::chrono::seconds(30)));

  // A logout while the refresh runs: refused, through the interaction the console asks for.
  manager.saveYourself(true, SmInteractStyleAny);
  EXPECT_TRUE(manager.pump([&] { return manager.answers().saveDones > 0; }, std::chrono::seconds(10)));
  EXPECT_TRUE(manager.answers().cancelShutdown) << "the logout was not cancelled";
  EXPECT_FALSE(manager.answers().saveSuccess);
  manager.shutdownCancelled();
  manager.pump([] { return false; }, std::chrono::milliseconds(500));
  EXPECT_TRUE(running(console)) << "the console ended at a refused logout";

  // Checkpoints until one finds the console idle (the end of its communication cannot be seen
  // from here; one taken while it runs is answered as failed): after each the console stays.
  bool idle = false;
  for (int attempt = 0; attempt < 20 && !idle && running(console); ++attempt) {
    manager.clearAnswers();
    manager.saveYourself(false, SmInteractStyleNone);
    EXPECT_TRUE(manager.pump([&] { return manager.answers().saveDones > 0; }, std::chrono::seconds(10)));
    EXPECT_FALSE(manager.answers().cancelShutdown);
    idle = manager.answers().saveSuccess;
    manager.saveComplete();
    manager.pump([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_TRUE(running(console)) << "a checkpoint ended the console";
  }
  ASSERT_TRUE(idle);

  // A logout while idle: accepted, and the session manager's Die ends the console as a quit does.
  manager.clearAnswers();
  manager.saveYourself(true, SmInteractStyleAny);
  EXPECT_TRUE(manager.pump([&] { return manager.answers().saveDones > 0; }, std::chrono::seconds(10)));
  EXPECT_TRUE(manager.answers().saveSuccess);
  EXPECT_FALSE(manager.answers().cancelShutdown);
  EXPECT_FALSE(fs::exists(support + "/app_setting.xml")) << "saved before the session's end";
  if (running(console)) {
    manager.die();
    manager.pump([&] { return !running(console); }, std::chrono::seconds(20));
  }
  EXPECT_EQ(waitExit(console, std::chrono::seconds(20)), 0);
  EXPECT_TRUE(fs::is_regular_file(support + "/app_setting.xml"))
      << "the termination order saves the settings";
}

}  // namespace
}  // namespace velmora::consoleui::test
