#pragma once
// A private scratch folder for harnesses that go through files; made once per process and removed
// when it exits, so that runs do not pile up folders in the temporary folder.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

inline const std::string& fuzzTempDir() {
  struct Folder {
    std::string path;
    Folder() {
      const char* base = std::getenv("TMPDIR");
      path = std::string(base && *base ? base : "/tmp") + "/velmora-fuzz-XXXXXX";
      if (!mkdtemp(path.data())) std::abort();
    }
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const Folder folder;
  return folder.path;
}
