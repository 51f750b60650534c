/*
 * Plants files in a scratch folder to pin down which names count as temporary files of a target
 * and which of those the sweep removes. A matching name is a dot, the target's name, a dot, the
 * writer's process id, a dash and a tail. The first test runs the sweep over a live writer's file
 * and leftovers bearing an ended process's id; the second checks names alone, without touching the
 * disk.
 */
#include "platform/temp_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "test_env.h"

namespace velmora::platform::test {
namespace {

namespace fs = std::filesystem;
using velmora::test::currentTestRoot;
using velmora::test::writeFile;

// A process id that belonged to a process that has ended.
pid_t endedProcess() {
  const pid_t child = fork();
  // _exit skips the exit handlers and stream flushing that the child inherited from the test
  // process.
  if (child == 0) _exit(0);
  int status = 0;
  // Reaping matters: until it is waited for, the ended child remains a zombie and its id still
  // exists.
  waitpid(child, &status, 0);
  return child;
}

std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& item : fs::directory_iterator(folder)) names.insert(item.path().filename().string());
  return names;
}

TEST(TempFiles, NamesCarryTheWriterAndOnlyThoseOfEndedWritersAreRemoved) {
  const fs::path root = currentTestRoot() / "lists";
  fs::create_directories(root);
  std::string mine;
  const int fd = createTempFileBeside((root / "list.xml").string(), 0600, &mine);
  ASSERT_GE(fd, 0);
  close(fd);
  pid_t pid = 0;
  ASSERT_TRUE(isTempFileOf(fs::path(mine).filename().string(), "list.xml", &pid));
  EXPECT_EQ(pid, getpid());

  const std::string gone = std::to_string(endedProcess());
  writeFile(root / (".list.xml." + gone + "-00aa11bb22cc"), "left by a killed save");
  writeFile(root / (".list.xml." + gone + "-00aa11bb22cd"), "another");
  writeFile(root / (".other.xml." + gone + "-00aa11bb22cc"), "another target's");
  writeFile(root / (".list.xml." + gone + "-notours"), "not our pattern");
  writeFile(root / "list.xml", "the list");

  // The two leftovers for list.xml go. The file made above stays because its writer, this process,
  // still runs.
  EXPECT_EQ(removeStaleTempFilesBeside((root / "list.xml").string()), 2u);
  EXPECT_EQ(namesIn(root), (std::set<std::string>{fs::path(mine).filename().string(), "list.xml",
                                                  ".other.xml." + gone + "-00aa11bb22cc",
                                                  ".list.xml." + gone + "-notours"}));
}

TEST(TempFiles, NamesOfOtherShapesAreNotTempFiles) {
  const char* const names[] = {"list.xml",        ".list.xml",      ".list.xml.",
                               ".list.xml.12",    ".list.xml.-ab",  ".list.xml.12-",
                               ".list.xml.x2-ab", ".list.xml.0-ab", ".list.xmlx.12-ab"};
  // Each name breaks the shape in one place, such as no dash after the id, an empty tail, or
  // process id 0.
  for (const char* name : names) EXPECT_FALSE(isTempFileOf(name, "list.xml", nullptr)) << name;
  EXPECT_TRUE(isTempFileOf(".list.xml.12-ab", "list.xml", nullptr));
}

}  // namespace
}  // namespace velmora::platform::test
