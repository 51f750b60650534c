// Serialising documents and replacing files through a temporary file.

#include <fcntl.h>
#include <libxml/xmlmemory.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "internal.h"
#include "platform/temp_files.h"

namespace velmora::xmlpxd {

namespace {

unsigned errnoCode(int e) {
  switch (e) {
    case ENOENT:
    case ENOTDIR: return XPD_E_NO_FOLDER;
    case EEXIST: return XPD_E_EXISTS;
    case EACCES:
    case EPERM:
    case EROFS: return XPD_E_PERMISSION;
    case ENOSPC:
    case EDQUOT: return XPD_E_NO_SPACE;
    case ENOMEM: return XPD_E_NO_MEMORY;
    default: return XPD_E_IO;
  }
}

mode_t currentUmask() {
  // Reading the mask through umask() would change it for a moment under other threads.
  if (FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
      unsigned mask = 0;
      if (std::sscanf(line, "Umask: %o", &mask) == 1) {
        std::fclose(f);
        return static_cast<mode_t>(mask & 0777);
      }
    }
    std::fclose(f);
  }
  return 022;
}

bool writeAll(int fd, const std::string& data, int& e) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      e = n < 0 ? errno : EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Puts tmp at path without ever replacing a file there.
int linkNoReplace(const char* tmp, const char* path) {
  if (::renameat2(AT_FDCWD, tmp, AT_FDCWD, path, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // File systems without RENAME_NOREPLACE: link() fails with EEXIST just the same.
  if (::link(tmp, path) != 0) return errno;
  ::unlink(tmp);
  return 0;
}

}  // namespace

bool serialize(xmlDocPtr doc, std::string& out, unsigned& err) {
  xmlChar* mem = nullptr;
  int size = 0;
  // A document read in an encoding the parser cannot read back from a file of its own (UTF-7)
  // is saved as UTF-8, so that what is saved always parses again.
  const char* named = reinterpret_cast<const char*>(doc->encoding);
  const char* encoding = named && isReadableEncoding(named) ? named : "UTF-8";
  {
    QuietErrors quiet;
    xmlDocDumpFormatMemoryEnc(doc, &mem, &size, encoding, 1);
  }
  if (!mem || size < 0) {
    if (mem) xmlFree(mem);
    err = XPD_E_NO_MEMORY;
    return false;
  }
  try {
    out.assign(reinterpret_cast<const char*>(mem), static_cast<size_t>(size));
  } catch (...) {
    xmlFree(mem);
    err = XPD_E_NO_MEMORY;
    return false;
  }
  xmlFree(mem);
  err = XPD_OK;
  return true;
}

unsigned writeFileAtomically(const char* path, const std::string& data, bool replace) {
  if (!path || !*path) return XPD_E_INVALID_ARG;
  const std::string target(path);
  const size_t slash = target.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash ? slash : 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  if (base.empty() || base == "." || base == "..") return XPD_E_INVALID_ARG;

  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return errnoCode(errno);
  if (!S_ISDIR(st.st_mode)) return XPD_E_NO_FOLDER;

  mode_t mode = 0666 & ~currentUmask();
  struct stat existing {};
  if (::lstat(target.c_str(), &existing) == 0) {
    if (!replace) return XPD_E_EXISTS;
    if (S_ISDIR(existing.st_mode)) return XPD_E_IO;
    if (S_ISREG(existing.st_mode)) mode = existing.st_mode & 07777;
  }

  // What a save killed before its rename left behind goes first.
  velmora::platform::removeStaleTempFilesBeside(target);
  std::string tmp;
  int fd = velmora::platform::createTempFileBeside(target, 0600, &tmp);
  if (fd < 0) return errnoCode(errno);
  int e = 0;
  bool ok = writeAll(fd, data, e);
  if (ok && ::fchmod(fd, mode) != 0) ok = false, e = errno;
  if (ok && ::fsync(fd) != 0) ok = false, e = errno;
  if (::close(fd) != 0 && ok) ok = false, e = errno;
  if (ok) {
    if (replace) {
      if (::rename(tmp.c_str(), target.c_str()) != 0) ok = false, e = errno;
    } else {
      e = linkNoReplace(tmp.c_str(), target.c_str());
      ok = e == 0;
    }
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    return e == EISDIR ? XPD_E_IO : errnoCode(e);
  }
  return XPD_OK;
}

}  // namespace velmora::xmlpxd
