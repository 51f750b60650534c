// qelzovc://launch links opened by the desktop: the staged desktop entry registered by the README's
// own lines in the test's HOME, and a link opened with xdg-open on a private X display whose
// session names no desktop, so that xdg-open looks the handler up itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/qt/session_testing.h"
#include "platform/request_client.h"
#include "test_env.h"
#include "waits.h"

namespace velmora::handoff::test {
namespace {

namespace fs = std::filesystem;

const fs::path kStagedEntry = "share/applications/velmora-tessik.desktop";  // below the staged tree

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \n");
  const size_t last = text.find_last_not_of(" \n");
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// The README's command lines that register the entry, with the staged tree's folder (or a copy's)
// for the "build/stage/" they name, and what its query line says the query answers.
struct ReadmeLines {
  std::vector<std::string> commands;
  std::string query;
  std::string expectedAnswer;
};

ReadmeLines readmeLines(const fs::path& stageFolder = STAGE_DIR) {
  ReadmeLines lines;
  std::istringstream readme(velmora::test::readFile(fs::path(SOURCE_DIR) / "README.md"));
  for (std::string line; std::getline(readme, line);) {
    if (line.rfind("    xdg-", 0) != 0) continue;
    line = trimmed(line);
    const std::string stage = stageFolder.string() + "/";
    for (size_t at = line.find("build/stage/"); at != std::string::npos;
         at = line.find("build/stage/", at + stage.size()))
      line.replace(at, 12, stage);
    const size_t comment = line.find('#');
    if (line.rfind("xdg-mime query", 0) == 0) {
      lines.query = trimmed(line.substr(0, comment));
      lines.expectedAnswer = comment == std::string::npos ? "" : trimmed(line.substr(comment + 1));
    } else {
      lines.commands.push_back(line);
    }
  }
  return lines;
}

// Runs the README's lines in the current HOME; what the query answered.
std::string registerAsTheReadmeSays(const ReadmeLines& lines) {
  for (const std::string& command : lines.commands) {
    int status = -1;
    const std::string out = velmora::test::runShell(command, &status);
    EXPECT_EQ(status, 0) << command << "\n" << out;
  }
  int status = -1;
  const std::string answer = velmora::test::runShell(lines.query + " 2>/dev/null", &status);
  EXPECT_EQ(status, 0) << lines.query;
  return trimmed(answer);
}

void useHome(const fs::path& home) {
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home / ".local" / "share").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
}

class DesktopLink : public ::testing::Test {
 protected:
  void SetUp() override {
    if (x_.display().empty()) GTEST_SKIP() << "Xvfb did not start";
    // A session that names no desktop: xdg-open then finds the scheme's handler by itself.
    for (const char* name : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION",
                             "KDE_FULL_SESSION", "KDE_SESSION_VERSION", "GNOME_DESKTOP_SESSION_ID",
                             "MATE_DESKTOP_SESSION_ID", "WAYLAND_DISPLAY", "BROWSER"})
      unsetenv(name);
    setenv("DISPLAY", x_.display().c_str(), 1);
    // The applications a link starts become this test's children once Tessik has ended.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  }
  void TearDown() override {
    for (pid_t pid : childrenNamed("qelztkcm")) kill(pid, SIGKILL);
    velmora::test::waitUntil([] { return waitpid(-1, nullptr, WNOHANG) <= 0; }, std::chrono::seconds(5),
                             std::chrono::milliseconds(10));
    prctl(PR_SET_CHILD_SUBREAPER, 0);
  }

  // This process's children whose program has that name.
  static std::vector<pid_t> childrenNamed(const std::string& name) {
    std::vector<pid_t> found;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
      const std::string pid = entry.path().filename();
      if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
      // A process may end while it is read: its file then reads as nothing, never as an exception.
      std::string text;
      if (const int fd = open((entry.path() / "stat").c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
        char buffer[1024];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) text.assign(buffer, static_cast<size_t>(n));
        close(fd);
      }
      const size_t open = text.find('('), close = text.rfind(')');
      if (open == std::string::npos || close == std::string::npos) continue;
      std::istringstream rest(text.substr(close + 2));
      std::string state;
      pid_t parent = 0;
      rest >> state >> parent;
      if (parent == getpid() && state != "Z" && text.substr(open + 1, close - open - 1) == name)
        found.push_back(std::stoi(pid));
    }
    return found;
  }

  // Its exit code; its output through a file, which the applications it starts may keep open.
  static int run(const std::string& command, std::string* out = nullptr) {
    const fs::path file = velmora::test::currentTestRoot() / "output.txt";
    int status = -1;
    velmora::test::runShell("( " + command + " ) >" + quoted(file.string()) + " 2>&1 </dev/null", &status);
    if (out) *out = velmora::test::readFile(file);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  velmora::platform::qt::testing::PrivateXServer x_;
};

TEST_F(DesktopLink, TheReadmesLinesRegisterTheStagedEntryForTheUserWhoRunsThem) {
  const ReadmeLines lines = readmeLines();
  ASSERT_FALSE(lines.commands.empty()) << "the README gives no xdg- line to register the entry";
  ASSERT_FALSE(lines.query.empty()) << "the README gives no query line";
  EXPECT_EQ(lines.expectedAnswer, "velmora-tessik.desktop");
  // As whoever runs the test (root in CI), then as an ordinary user, who reads a copy of the staged
  // entry: the checkout may lie in a folder closed to other users.
  EXPECT_EQ(registerAsTheReadmeSays(lines), lines.expectedAnswer);
  EXPECT_TRUE(fs::exists(fs::path(getenv("XDG_DATA_HOME")) / "applications" / "velmora-tessik.desktop"))
      << "the entry was not installed for the user";
  const ReadmeLines copysLines = readmeLines(velmora::test::copyForEveryUser(STAGE_DIR, kStagedEntry));
  velmora::test::runAsUnprivilegedUser([&](const fs::path& folder) {
    useHome(folder);
    EXPECT_EQ(registerAsTheReadmeSays(copysLines), copysLines.expectedAnswer);
  });
}

// The link asks for the monitor: Tessik starts the staged monitor, which then serves its channel.
TEST_F(DesktopLink, XdgOpenOnADisplayThatNamesNoDesktopHandsTheLinkToTessikWhichStartsItsTarget) {
  registerAsTheReadmeSays(readmeLines());
  setenv("QT_QPA_PLATFORM", "offscreen", 1);  // the monitor's window: the link is what is tested
  // Under LeakSanitizer the monitor leaves out what the display libraries cache for good.
  const char* leakOptions = getenv("LSAN_OPTIONS");
  const std::string suppressions = std::string("suppressions=") + QT_LSAN_SUPPRESSIONS;
  setenv("LSAN_OPTIONS",
         (leakOptions && *leakOptions ? std::string(leakOptions) + ":" + suppressions : suppressions).c_str(),
         1);
  const std::string link = "qelzovc://launch?path=" + std::string(STAGE_DIR) +
                           "/Tessik.app&params=" + velmora::test::base64("{\"targetapp\":\"qelztkcm\"}");
  std::string out;
  ASSERT_EQ(run("xdg-open " + quoted(link), &out), 0) << out;
  ASSERT_TRUE(velmora::test::waitUntil([] { return !childrenNamed("qelztkcm").empty(); },
                                       std::chrono::seconds(20), std::chrono::milliseconds(20)))
      << "Tessik started no monitor";
  const platform::DeliveryResult answer = platform::sendRequest(
      "qelztkcm", {platform::kReopenApplicationEvent, {{{"targetapp", "qelztkcm"}}}}, 20000);
  EXPECT_TRUE(answer.accepted()) << answer.error;
  for (pid_t pid : childrenNamed("qelztkcm")) {
    kill(pid, SIGTERM);
    int status = 0;
    EXPECT_TRUE(platform::reapChild(pid, 30000, &status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
}

// A bundle whose path needs quoting in the entry (and only such a one is quoted): the desktop's
// own launcher (GLib's) runs the program the entry names with the link as its one argument.
// xdg-open's handler lookup takes the Exec line's first word as it stands and cannot run such a path.
TEST_F(DesktopLink, APathIsQuotedInTheEntryOnlyWhenItNeedsToBe) {
  struct Case {
    const char* folder;
    bool quoted;
  } cases[] = {{"plain-folder_1.0+x", false},
               {"with space", true},
               {"it's", true},
               {"a$b&c", true},
               {"q\"uote", true},
               {"tick`", true},
               {"semi;colon", true}};
  const std::string link = "qelzovc://launch?path=/x&params=e30%3D";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const fs::path bundle = velmora::test::currentTestRoot() / "bundles" / c.folder;
    const fs::path program = bundle / "Tessik";
    const fs::path record = bundle / "argument.txt";
    velmora::test::writeFile(program, "#!/bin/sh\nprintf '%s' \"$1\" > " + quoted(record.string()) + "\n");
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    // The entry and a HOME of their own (a later install keeps an installed entry of the same
    // name), where the registering scripts can take the folder's name.
    const fs::path own = velmora::test::currentTestRoot() / "cases" / std::to_string(&c - cases);
    const fs::path entry = own / "velmora-tessik.desktop";
    useHome(own / "home");
    std::string out;
    ASSERT_EQ(run(std::string(CMAKE_COMMAND) + " -DEXECUTABLE=" + quoted(program.string()) +
                      " -DDESTINATION=" + quoted(entry.string()) + " -P " + quoted(DESKTOP_ENTRY_SCRIPT),
                  &out),
              0)
        << out;
    const std::string exec = velmora::test::lineContaining(velmora::test::readFile(entry), "Exec=");
    EXPECT_EQ(exec.rfind("Exec=\"", 0) == 0, c.quoted) << exec;
    ASSERT_EQ(run("xdg-desktop-menu install --mode user --novendor " + quoted(entry.string()) +
                      " && xdg-mime default velmora-tessik.desktop x-scheme-handler/qelzovc",
                  &out),
              0)
        << out;
    ASSERT_EQ(run("gio open " + quoted(link), &out), 0) << exec << "\n" << out;
    EXPECT_TRUE(velmora::test::waitUntil([&] { return velmora::test::readFile(record) == link; },
                                         std::chrono::seconds(10), std::chrono::milliseconds(10)))
        << exec;
    if (!c.quoted) {
      fs::remove(record);
      EXPECT_EQ(run("xdg-open " + quoted(link), &out), 0) << exec << "\n" << out;
      EXPECT_EQ(velmora::test::readFile(record), link) << exec;
    }
  }
}

}  // namespace
}  // namespace velmora::handoff::test
