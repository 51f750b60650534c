/*
 * Delivers one request to an application and waits for its answer. sendRequest connects to the
 * named socket of a running instance; launchApplication starts the executable of a bundle and
 * hands it one end of a socket pair. Both then go through exchangeRequest, which writes the framed
 * message and reads a framed answer under one deadline. A NotServing status from sendRequest says
 * that nobody listens on the channel. A process started by launchApplication remains a child of
 * the caller, and reapChild collects it.
 */
#include "platform/request_client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "channel_io.h"
#include "platform/paths.h"
#include "platform/property_list.h"
#include "platform/request_channel.h"

extern char** environ;

namespace velmora::platform {

using namespace detail;

namespace {

constexpr size_t kMaxAnswerBytes = 1024;
// The first number after the standard streams; requestDescriptorFromArguments refuses anything
// lower.
constexpr int kChildRequestDescriptor = 3;

}  // namespace

// The socket stays open and belongs to the caller. Sending and receiving share one deadline, so a
// slow send leaves less time for the answer.
DeliveryResult exchangeRequest(int socket, const RequestEvent& event, int timeoutMs) {
  DeliveryResult result;
  const Clock::time_point deadline = deadlineAfter(timeoutMs);
  if (!peerIsUser(socket, &result.error)) return result;
  const std::string body = encodeRequestMessage(event);
  if (body.empty()) {
    result.error = "the request cannot be written as a message";
    return result;
  }
  const std::string message = framed(body);
  if (!writeExactly(socket, message.data(), message.size(), deadline)) {
    result.error = remainingMs(deadline) == 0 ? "message not taken within the time-out" : errnoText("send");
    return result;
  }
  const std::optional<std::string> answer = readFrame(socket, kMaxAnswerBytes, deadline, &result.error);
  if (!answer) {
    result.error = "no answer: " + result.error;
    return result;
  }
  // Only the binary form is parsed; any other answer leaves root empty and ends as unreadable.
  const PlistPtr root = answer->compare(0, 8, "bplist00") == 0 ? parsePropertyList(*answer) : PlistPtr();
  const std::optional<std::string> name = root ? plistString(root.get(), "answer") : std::nullopt;
  // Comparing with requestAnswerName keeps the spelling the same as in answerRequest. Only a known
  // answer makes the status Delivered.
  for (RequestAnswer known : {RequestAnswer::Accepted, RequestAnswer::Ignored, RequestAnswer::Refused}) {
    if (name && *name == requestAnswerName(known)) {
      result.status = DeliveryResult::Status::Delivered;
      result.answer = known;
      return result;
    }
  }
  result.error = "unreadable answer";
  return result;
}

DeliveryResult sendRequest(const std::string& name, const RequestEvent& event, int timeoutMs) {
  DeliveryResult result;
  if (!isValidChannelName(name)) {
    result.error = "invalid channel name";
    return result;
  }
  const std::string directory = requestChannelDirectory(&result.error);
  if (directory.empty()) return result;
  const int folder = openPrivateFolder(directory, &result.error);
  if (folder < 0) return result;
  sockaddr_un address{};
  // The address is built from the folder's descriptor, so that descriptor stays open until connect
  // has run.
  const bool addressFits = socketAddress(inFolder(folder, name + ".sock"), &address);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (!addressFits || fd < 0) {
    result.error = fd < 0 ? errnoText("socket") : "socket path too long";
    if (fd >= 0) close(fd);
    close(folder);
    return result;
  }
  // A full backlog makes connect wait: no longer than the time-out.
  const int ms = timeoutMs < 1 ? 1 : timeoutMs;
  // 1500 ms becomes 1 s and 500000 µs. The value is at least 1 ms because a zero SO_SNDTIMEO means
  // no limit at all.
  timeval limit{ms / 1000, (ms % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  const Clock::time_point deadline = deadlineAfter(timeoutMs);
  int connected = -1;
  do {
    connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (connected != 0 && errno == EINTR);
  // Saved before the close calls, which may change errno.
  const int connectErrno = errno;
  close(folder);
  if (connected != 0) {
    close(fd);
    // ENOENT means there is no socket file, ECONNREFUSED that a file is there but no one listens
    // behind it.
    if (connectErrno == ENOENT || connectErrno == ECONNREFUSED) {
      result.status = DeliveryResult::Status::NotServing;
      result.error = name + " is not running";
    } else {
      errno = connectErrno;
      result.error = errnoText("connect");
    }
    return result;
  }
  // The exchange gets only the time that connecting has left over.
  result = exchangeRequest(fd, event, remainingMs(deadline));
  close(fd);
  return result;
}

// Prefers the name in Info.plist, provided isSafeFileName accepts it and a regular file of that
// name is in Contents/Linux. Otherwise the bundle's own folder name is tried under the same
// conditions; empty when neither fits.
std::string applicationExecutable(const std::string& bundlePath) {
  auto regularFile = [](const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  };
  const std::string linuxFolder =
      appendingPathComponent(appendingPathComponent(bundlePath, "Contents"), "Linux");
  const PlistPtr info =
      readPropertyList(appendingPathComponent(appendingPathComponent(bundlePath, "Contents"), "Info.plist"));
  if (info) {
    const std::optional<std::string> name = plistString(info.get(), "CFBundleExecutable");
    if (name && isSafeFileName(*name) && regularFile(appendingPathComponent(linuxFolder, *name)))
      return appendingPathComponent(linuxFolder, *name);
  }
  std::string name = lastPathComponent(standardizePath(bundlePath));
  // "Notes.app" becomes "Notes", while a folder called just ".app" keeps its name.
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".app") == 0) name.resize(name.size() - 4);
  if (!isSafeFileName(name) || !regularFile(appendingPathComponent(linuxFolder, name))) return {};
  return appendingPathComponent(linuxFolder, name);
}

// pid is set as soon as the child runs, even if the exchange then fails, so the caller can still
// reap it; it is -1 when nothing was started.
DeliveryResult launchApplication(const std::string& bundlePath, const RequestEvent& event, int timeoutMs,
                                 pid_t* pid) {
  if (pid) *pid = -1;
  DeliveryResult result;
  const std::string executable = applicationExecutable(bundlePath);
  if (executable.empty()) {
    result.error = "no application at " + bundlePath;
    return result;
  }
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    result.error = errnoText("socketpair");
    return result;
  }
  // Above the descriptor it is given as, so the dup2 below always makes a fresh, inherited copy.
  const int childEnd = fcntl(pair[1], F_DUPFD_CLOEXEC, 10);
  close(pair[1]);
  if (childEnd < 0) {
    result.error = errnoText("dup");
    close(pair[0]);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_adddup2(&actions, childEnd, kChildRequestDescriptor);
  sigset_t none;
  // A spawned program inherits the signal mask and the ignored signals of its parent. The empty
  // mask and the defaults below give it a fresh start whatever this process has set.
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal : {SIGPIPE, SIGCHLD, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&defaults, signal);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // With a session of its own the child is detached from this process's terminal and its signals.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
  // requestDescriptorFromArguments reads the number back from this argument in the started
  // program.
  const std::string descriptorArgument = kRequestDescriptorArgument + std::to_string(kChildRequestDescriptor);
  std::vector<char*> argv{const_cast<char*>(executable.c_str()),
                          const_cast<char*>(descriptorArgument.c_str()), nullptr};
  pid_t child = -1;
  const int spawned = posix_spawn(&child, executable.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // Were this copy kept open, a child that exits early would not show as end of stream on pair[0],
  // and the exchange would wait for its whole time-out.
  close(childEnd);
  if (spawned != 0) {
    close(pair[0]);
    // posix_spawn returns its error instead of setting errno, which errnoText reports from.
    errno = spawned;
    result.error = errnoText(("cannot start " + executable).c_str());
    return result;
  }
  if (pid) *pid = child;
  result = exchangeRequest(pair[0], event, timeoutMs);
  close(pair[0]);
  if (result.status != DeliveryResult::Status::Delivered) result.error = executable + ": " + result.error;
  return result;
}

// True once the child was collected, with exitStatus in the raw form of waitpid. Values of 0 and
// below are refused because waitpid would take them for a group of children or any child.
bool reapChild(pid_t pid, int timeoutMs, int* exitStatus) {
  if (pid <= 0) return false;
  const Clock::time_point deadline = deadlineAfter(timeoutMs);
  // A pidfd turns readable when the process ends. Where the kernel offers none, the loop below
  // looks every 5 ms instead.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  while (true) {
    int status = 0;
    // Asked before the deadline is checked, so a child that has already ended is collected even
    // with no time left.
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) {
      if (exitStatus) *exitStatus = status;
      if (pidfd >= 0) close(pidfd);
      return true;
    }
    // Typically ECHILD: the process is not a child of this one or was already collected, so
    // waiting is pointless.
    if (ended < 0 && errno != EINTR) break;
    if (remainingMs(deadline) == 0) break;
    if (pidfd >= 0) {
      waitReady(pidfd, POLLIN, deadline);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  if (pidfd >= 0) close(pidfd);
  return false;
}

}  // namespace velmora::platform
