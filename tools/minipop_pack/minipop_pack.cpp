// velmora-minipop-pack <medium folder> <type text> <archive>: packs one medium's folder
// ("miniPOP_<id>" with its MIT, HMI and HMN files) into a mini-POP archive as printers hand them
// out: archived with the media plug-in's own tar code, put in mini-POP order and size-stamped.
// Run at build time to make the simulator's media files; loads the plug-in beside itself.

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/bundle.h"
#include "platform/plugin_location.h"
#include "velmora/media_binding.h"

namespace fs = std::filesystem;

namespace {

int fail(const std::string& why) {
  std::fprintf(stderr, "velmora-minipop-pack: %s\n", why.c_str());
  return 1;
}

// A private scratch folder beside the archive (not in the temporary folder, which a build
// environment may name without making it), removed when it leaves scope.
struct Scratch {
  fs::path path;
  explicit Scratch(const fs::path& folder) {
    std::string pattern = (folder / ".minipop-pack-XXXXXX").string();
    if (mkdtemp(pattern.data())) path = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    if (!path.empty()) fs::remove_all(path, ignored);
  }
};

// Gives every item of the copy the modification time of its source, folders after their content
// (making the content moves them), so that the archive stamps the medium's own times.
bool copyTimes(const fs::path& source, const fs::path& copy, std::error_code& error) {
  for (fs::recursive_directory_iterator it(source, error), end; !error && it != end; it.increment(error)) {
    if (it->is_directory(error)) continue;
    fs::last_write_time(copy / fs::relative(it->path(), source), fs::last_write_time(it->path(), error),
                        error);
    if (error) return false;
  }
  if (error) return false;
  std::vector<fs::path> folders{source};
  for (fs::recursive_directory_iterator it(source, error), end; !error && it != end; it.increment(error))
    if (it->is_directory(error)) folders.push_back(it->path());
  if (error) return false;
  for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
    const fs::path target = *folder == source ? copy : copy / fs::relative(*folder, source);
    fs::last_write_time(target, fs::last_write_time(*folder, error), error);
    if (error) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return fail("usage: velmora-minipop-pack <medium folder> <type text> <archive>");
  const fs::path medium = fs::absolute(argv[1]);
  const std::string type = argv[2];
  const fs::path archive = fs::absolute(argv[3]);

  velmora::platform::Bundle bundle(velmora::platform::plugInPath(MEDIA_BUNDLE_NAME));
  velmora::MediaBinding media;
  if (!bundle || !bundle.bindAll(media)) return fail(bundle.error());

  // The archive holds the folder itself, so it is archived from a parent that holds only it.
  std::error_code error;
  fs::create_directories(archive.parent_path(), error);
  if (error) return fail("cannot make " + archive.parent_path().string() + ": " + error.message());
  Scratch scratch(archive.parent_path());
  if (scratch.path.empty()) return fail("cannot make a scratch folder in " + archive.parent_path().string());
  const fs::path copy = scratch.path / "source" / medium.filename();
  fs::create_directories(scratch.path / "source", error);
  if (!error) fs::copy(medium, copy, fs::copy_options::recursive, error);
  if (!error) copyTimes(medium, copy, error);
  if (error) return fail("cannot copy " + medium.string() + ": " + error.message());
  const fs::path unordered = scratch.path / "unordered.tar";
  if (int code = media.ArchiveMiniPOP((scratch.path / "source").c_str(), unordered.c_str(), type.c_str());
      code)
    return fail("ArchiveMiniPOP gave " + std::to_string(code));
  std::string destination = archive.string();
  if (int code = media.SortFileOrderOnMiniPOP(unordered.c_str(), destination.data(), 1); code)
    return fail("SortFileOrderOnMiniPOP gave " + std::to_string(code));
  return 0;
}
