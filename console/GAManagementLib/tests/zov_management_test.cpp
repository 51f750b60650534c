// The console's one synchronous download against loopback servers: its size cap holds whatever
// the server announces, and a refused answer leaves the stored file as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "GAManagementLib/ZOVManagementLib.h"
#include "test_env.h"
#include "zov/file_server.h"
#include "zov/raw_http_peer.h"

namespace velmora::gamanagementlib::test {

namespace fs = std::filesystem;
using velmora::download::test::FileServer;
using velmora::download::test::RawHttpPeer;
using velmora::test::readFile;
using velmora::test::writeFile;

namespace {

constexpr uint64_t kCap = 1024 * 1024;

// Directory order is unspecified; the comparison below holds because just one name is expected.
std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

TEST(ConsoleDownload, TheSizeCapHoldsWhateverTheServerAnnounces) {
  FileServer server;
  server.put("/cap.xml", std::string(kCap, 'c'));
  server.put("/over.xml", std::string(kCap + 1, 'o'));
  server.put("/big.xml", std::string(50 * kCap, 'b'));
  // This length does not fit in 64 bits while the body is three bytes, so the refusal has to come
  // from the header and not from the bytes counted.
  RawHttpPeer unparsable(
      {{"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n"
        "Connection: close\r\n\r\nabc"}});
  ASSERT_TRUE(unparsable.ok());
  const struct {
    const char* label;
    std::string url;
    std::optional<size_t> stored;  // none: refused
  } cases[] = {
      {"at the cap, announced", server.url("/cap.xml"), kCap},
      {"at the cap, chunked", server.url("/chunked/cap.xml"), kCap},
      {"a byte over, announced", server.url("/over.xml"), std::nullopt},
      {"a byte over, chunked", server.url("/chunked/over.xml"), std::nullopt},
      {"50 MB chunked", server.url("/chunked/big.xml"), std::nullopt},
      {"a length that does not parse", unparsable.url("/condition.xml"), std::nullopt},
  };
  const fs::path folder = velmora::test::currentTestRoot() / "caches";
  const fs::path target = folder / "condition.xml";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Written anew for each case, since an accepted download replaces the file and a refused one
    // is recognised by this text.
    writeFile(target, "old");
    {
      // The object is gone before the file and folder are looked at, so whatever its destructor
      // does is covered too.
      ZOVManagementLib download("", kCap);
      // 0 means stored and 1 refused: 1048576 bytes pass with or without an announced length,
      // 1048577 do not.
      EXPECT_EQ(download.startDownload(c.url, target.string(), 30), c.stored ? 0 : 1);
    }
    const std::string stored = readFile(target);
    if (c.stored)
      EXPECT_EQ(stored.size(), *c.stored);
    else
      EXPECT_TRUE(stored == "old") << "replaced by " << stored.size() << " bytes";
    // Nothing else may remain beside the target, such as a partly written file from a refused
    // download.
    EXPECT_EQ(entries(folder), (std::vector<std::string>{"condition.xml"}));
  }
}

}  // namespace

}  // namespace velmora::gamanagementlib::test
