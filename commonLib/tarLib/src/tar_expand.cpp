// Expansion: every header is read and checked before anything is written; items are then made
// relative to a descriptor of the destination folder, one component at a time, never through a
// symbolic link.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>
#include <vector>

#include "comlog/comlog.h"
#include "tar_internal.h"
#include "tar_io.h"

namespace velmora::tarlib {

namespace {

// The components of a stored name (a folder's trailing "/" dropped); false unless the name is
// relative and clean: no leading "/", no empty, "." or ".." component but for leading "./"
// steps. "tar -C dir ." stores the folder itself as "./" (no components) and its content below.
bool splitCleanName(const std::string& stored, bool isDirectory, std::vector<std::string>* components) {
  std::string_view name(stored);
  if (name.empty() || name.front() == '/') return false;
  if (isDirectory) name.remove_suffix(1);
  while (name.substr(0, 2) == "./") name.remove_prefix(2);
  if (name == ".") name = {};
  if (name.empty()) {
    components->clear();
    return isDirectory;
  }
  if (name.front() == '/') return false;
  size_t count = 0;  // the strings of the last name are reused
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view component = name.substr(start, end - start);
    if (component.empty() || component == "." || component == "..") return false;
    if (count < components->size())
      (*components)[count].assign(component);
    else
      components->emplace_back(component);
    ++count;
    start = end + 1;
  }
  components->resize(count);
  return true;
}

// Regular files ('0', NUL, '7') and folders ('5') only: links, devices and the extension
// headers of other writers are refused rather than turned into files.
bool acceptedType(char typeflag) {
  return typeflag == '0' || typeflag == '\0' || typeflag == '7' || typeflag == '5';
}

// The rules for one entry beyond its header's own; components receives its name's parts.
int checkEntry(const TARGETFILEINFO& entry, unsigned option, std::vector<std::string>* components) {
  const char typeflag = entry.headerInfo.typeflag;
  if (typeflag == 'L' || typeflag == 'K') {
    COMLOG_E(kTarFailure, "entry [%s] is a long-name entry; long-name entries are not supported.",
             storedName(entry.headerInfo).c_str());
    return kTarFailure;
  }
  if (!acceptedType(typeflag)) {
    COMLOG_E(kTarFailure, "entry [%s] is neither a file nor a folder (type %u).",
             storedName(entry.headerInfo).c_str(),
             static_cast<unsigned>(static_cast<unsigned char>(typeflag)));
    return kTarFailure;
  }
  if (!splitCleanName(storedName(entry.headerInfo), entry.archiveInfo.isDirectory, components)) {
    COMLOG_E(kTarFailure, "entry name [%s] leaves the destination folder.",
             storedName(entry.headerInfo).c_str());
    return kTarFailure;
  }
  unsigned permissions = 0;
  if ((option & kTarRestorePermissions) && readPermissions(entry.headerInfo, &permissions) != kTarSuccess)
    return kTarBadMode;
  return checkEntryTime(entry);
}

// An entry's path below the destination as the log shows it, made only for a log line.
struct ShownPath {
  const std::string& directoryPath;
  const std::string& name;
  std::string text() const { return directoryPath + (directoryPath.back() == '/' ? "" : "/") + name; }
};

// Opens folders below the destination one component at a time, never through a link, and keeps
// the folders of the last path open: an entry next to the last one opens only what differs.
class FolderWalker {
 public:
  explicit FolderWalker(int rootFd) : rootFd_(rootFd) {}

  // The folder holding components[0 .. count-1], or -1 with kTarCannotCreate logged.
  int open(const std::vector<std::string>& components, size_t count, const ShownPath& shown) {
    size_t same = 0;
    while (same < count && same < names_.size() && names_[same] == components[same]) ++same;
    folders_.resize(same);  // closes the folders the path leaves
    names_.resize(same);
    for (size_t i = same; i < count; ++i) {
      const int from = i == 0 ? rootFd_ : folders_.back().get();
      UniqueFd next(openat(from, components[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!next.valid()) {
        COMLOG_E(kTarCannotCreate, "folder [%s] of [%s] is missing or not a folder.", components[i].c_str(),
                 shown.text().c_str());
        return -1;
      }
      folders_.push_back(std::move(next));
      names_.push_back(components[i]);
    }
    return count == 0 ? rootFd_ : folders_[count - 1].get();
  }

 private:
  int rootFd_;
  std::vector<UniqueFd> folders_;  // folders_[i] holds names_[i], opened in folders_[i - 1]
  std::vector<std::string> names_;
};

int createDirectoryRapper(int parentFd, const std::string& leaf, const ShownPath& shown) {
  if (mkdirat(parentFd, leaf.c_str(), 0777) == 0) return kTarSuccess;
  struct stat st {};
  if (errno == EEXIST && fstatat(parentFd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISDIR(st.st_mode)) {
    COMLOG_D(0, "[%s] is already made.", shown.text().c_str());
    return kTarSuccess;
  }
  COMLOG_E(kTarFailure, "creating folder [%s] failed.", shown.text().c_str());
  return kTarFailure;
}

// Writes one file's content. A new name is created exclusively; an existing item is replaced
// by a temporary file and a rename, so that a planted link or a second name of another file is
// replaced rather than written through.
int writeFileEntry(ArchiveReader& reader, int parentFd, const std::string& leaf, const TARGETFILEINFO& entry,
                   const ShownPath& shown, unsigned option, const std::string& tarFilePath) {
  uint64_t size = 0;
  readSizeField(entry.headerInfo, &size);
  TempFileBeside replacement;
  UniqueFd direct(openat(parentFd, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!direct.valid() && (errno != EEXIST || !replacement.create(parentFd, leaf))) {
    COMLOG_E(kTarCannotCreate, "_wfopen_s() failed. targetFileInfoListCopy[%s].archiveInfo.fullpath[%s]",
             leaf.c_str(), shown.text().c_str());
    return kTarCannotCreate;
  }
  const int out = direct.valid() ? direct.get() : replacement.fd();
  if (!reader.copyTo(entry.sourceOffset + kTarBlockSize, size, out)) {
    COMLOG_E(kTarFailure, "writeTarData() failed. tarFilePath[%s]", tarFilePath.c_str());
    return kTarFailure;
  }
  if (const int configured = setFileConfig(out, entry, option); configured != kTarSuccess) {
    COMLOG_E(configured, "setFileConfig() failed. option[%u]", option);
    return configured;
  }
  if (direct.valid() ? !direct.close() : !replacement.commit()) {
    COMLOG_E(kTarCannotCreate, "writing [%s] failed.", shown.text().c_str());
    return kTarCannotCreate;
  }
  return kTarSuccess;
}

// Makes the items of an archive whose every entry was checked, reading headers and content through
// one window. Each entry is checked again as it is read: the archive may have changed since.
int createOutFile(int archiveFd, uint64_t archiveLength, const std::string& tarFilePath,
                  const std::string& directoryPath, unsigned int option,
                  std::vector<std::pair<std::string, std::string>>* types) {
  UniqueFd root(open(directoryPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root.valid()) {
    COMLOG_E(kTarFailure, "_wfopen_s() failed. tarFilePath[%s]", tarFilePath.c_str());
    return kTarFailure;
  }
  ArchiveReader reader(archiveFd);
  if (!reader.ok()) return kTarFailure;
  FolderWalker folders(root.get());
  std::vector<std::string> components;
  EntryList folderEntries;  // for their times, set last
  const int made = scanEntries(reader, archiveLength, false, [&](const TARGETFILEINFO& entry) {
    if (const int checked = checkEntry(entry, option, &components); checked != kTarSuccess) return checked;
    const std::string name = storedName(entry.headerInfo);
    if (components.empty()) {  // the destination itself, which is there; its time is left alone
      if (types) types->emplace_back(name, typeText(entry.headerInfo));
      return static_cast<int>(kTarSuccess);
    }
    const ShownPath shown{directoryPath, name};
    const int parent = folders.open(components, components.size() - 1, shown);
    if (parent < 0) return static_cast<int>(kTarCannotCreate);
    const int result = entry.archiveInfo.isDirectory ? createDirectoryRapper(parent, components.back(), shown)
                                                     : writeFileEntry(reader, parent, components.back(),
                                                                      entry, shown, option, tarFilePath);
    if (result != kTarSuccess) {
      if (entry.archiveInfo.isDirectory)
        COMLOG_E(result,
                 "createDirectoryRapper() failed. targetFileInfoListCopy[%s].archiveInfo.fullpath[%s]",
                 name.c_str(), shown.text().c_str());
      return result;
    }
    if (entry.archiveInfo.isDirectory) folderEntries.push_back(entry);
    if (types) types->emplace_back(name, typeText(entry.headerInfo));
    return static_cast<int>(kTarSuccess);
  });
  if (made != kTarSuccess) return made;
  // Folder times last: making their content would move them again. A time alone is set by name in
  // the open parent, without opening the folder; permissions need the folder open.
  const bool permissions = (option & kTarRestorePermissions) != 0;
  for (const TARGETFILEINFO& entry : folderEntries) {
    const std::string name = storedName(entry.headerInfo);
    const ShownPath shown{directoryPath, name};
    splitCleanName(name, true, &components);
    const int folder = folders.open(components, components.size() - (permissions ? 0 : 1), shown);
    if (folder < 0) return kTarCannotCreate;
    const int configured = permissions ? setFileConfig(folder, entry, option)
                                       : SetLastWriteTimeAt(folder, components.back(), entry);
    if (configured != kTarSuccess) {
      COMLOG_E(configured, "setFileConfig() failed. option[%u]", option);
      return configured;
    }
  }
  return kTarSuccess;
}

}  // namespace

int expandTarFile(const std::string& tarFilePath, const std::string& directoryPath, unsigned int option,
                  std::vector<std::pair<std::string, std::string>>* types) {
  COMLOG_D(0, "expandTarFile() start.");
  if (tarFilePath.empty()) {
    COMLOG_E(kTarEmptyArgument, "parameter tarFilePath is empty.");
    return kTarEmptyArgument;
  }
  if (directoryPath.empty()) {
    COMLOG_E(kTarEmptyArgument, "parameter directoryPath is empty.");
    return kTarEmptyArgument;
  }
  if (const int checked = checkDirectoryPath(directoryPath); checked != kTarSuccess) return checked;
  if (const int checked = checkTarFile(tarFilePath); checked != kTarSuccess) return checked;
  uint64_t archiveLength = 0;
  UniqueFd archive(openArchiveWithLength(tarFilePath, archiveLength));
  if (!archive.valid()) return kTarFailure;
  // Every header is read and checked before anything is written, and kept only in the window:
  // the content is read again with the headers around it when the items are made. A header fault
  // anywhere outweighs an entry refused by its name, type or mode before it.
  int refused = kTarSuccess;
  {
    ArchiveReader headers(archive.get(), kTarReadWindowSize);
    if (!headers.ok()) return kTarFailure;
    std::vector<std::string> components;
    const int read = scanEntries(headers, archiveLength, true, [&](const TARGETFILEINFO& entry) {
      if (refused == kTarSuccess) refused = checkEntry(entry, option, &components);
      return static_cast<int>(kTarSuccess);
    });
    if (read != kTarSuccess) return read;
    if (refused != kTarSuccess) return refused;
  }
  std::vector<std::pair<std::string, std::string>> named;
  if (const int written = createOutFile(archive.get(), archiveLength, tarFilePath, directoryPath, option,
                                        types ? &named : nullptr);
      written != kTarSuccess)
    return written;
  if (types) *types = std::move(named);
  COMLOG_D(0, "expandTarFile() end.");
  return kTarSuccess;
}

}  // namespace velmora::tarlib
