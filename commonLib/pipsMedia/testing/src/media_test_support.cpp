// Fixtures, MIT builders and the bound plug-in for the media tests.

#include "pipsMedia/media_test_support.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/bundle.h"
#include "test_env.h"

namespace velmora::pipsmedia::test {

// An existing target is overwritten, so a second copy within one test starts again from the
// unchanged fixture.
fs::path copyFixture(const std::string& name) {
  const fs::path target = velmora::test::currentTestRoot() / name;
  fs::copy_file(fs::path(PIPSMEDIA_FIXTURES_DIR) / name, target, fs::copy_options::overwrite_existing);
  return target;
}

fs::path writeTestFile(const std::string& name, const std::string& content) {
  const fs::path target = velmora::test::currentTestRoot() / name;
  velmora::test::writeFile(target, content);
  return target;
}

std::string readBytes(const fs::path& path) { return velmora::test::readFile(path); }

// Emits the lowest byte first: le(0x0102, 4) gives 02 01 00 00. The width must stay at 8 or below,
// since shifting a 64-bit value by 64 bits or more is undefined.
std::string le(uint64_t value, size_t width) {
  std::string bytes;
  for (size_t i = 0; i < width; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

MitFiles writeMit(const std::string& stem, const std::vector<MitItem>& items, const std::string& tail) {
  std::ostringstream map;
  std::string bin;
  map << "<?xml version=\"1.0\"?>\n<mit>\n";
  for (const MitItem& item : items) {
    // The offset is the length of the bytes gathered so far, so it must be written before this
    // item's bytes are appended: items of size 2 and 4 get the offsets 0 and 2.
    map << "  <param id=\"" << item.id << "\" type=\"" << item.type
        << "\" element_signed=\"unsigned\" element_type=\"" << item.element << "\" size=\"" << item.size
        << "\" offset=\"" << bin.size() << "\"";
    if (item.type == "string")
      map << " encoding=\"" << (item.encoding.empty() ? "UTF-8" : item.encoding) << "\"";
    map << "/>\n";
    // Cutting and then padding to exactly `size` keeps the following offsets true even when the
    // given bytes are longer or shorter.
    std::string field = item.bytes.substr(0, item.size);
    field.resize(item.size, '\0');
    bin += field;
  }
  map << "</mit>\n";
  return {writeTestFile(stem + ".xml", map.str()), writeTestFile(stem + ".bin", bin + tail)};
}

MediaPlugin& plugin() {
  static MediaPlugin loaded(platform::mainBundle().builtInPlugInsPath);
  return loaded;
}

int runWithFileSizeLimit(uint64_t maxFileBytes, int (*body)(void*), void* context) {
  const pid_t child = fork();
  if (child == 0) {
    // Writing past the limit then fails with EFBIG instead of killing the child.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{maxFileBytes, maxFileBytes};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(254);
    // _exit ends the child without running the exit handlers and stream flushes inherited from the
    // test process.
    _exit(body(context) & 0xFF);
  }
  int status = 0;
  // -1 lies outside the 0 to 255 of a body's result, so a failed fork or a child killed by a
  // signal cannot pass for one.
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace velmora::pipsmedia::test
