/*
 * Creates a new file and writes a response into it, refusing any path that is already taken. The
 * raw-buffer overload wraps its bytes in a single piece and hands them to the piece-list overload,
 * which checks the path and its folder, creates the file and then writes the pieces in order. A
 * failure after creation unlinks the file again, and the caller gets 0 or a PIPS code.
 */
#include "qoltseq/response_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "admbase/admbase.h"
#include "logsink/logsink.h"
#include "velmora/pips_config.h"

namespace {

unsigned codeOfErrno(int error) {
  switch (error) {
    case ENOMEM: return PIPS_ERR_NO_MEMORY;
    case EACCES:
    case EPERM: return PIPS_ERR_WRITE_PERMISSION;
    case ENOSPC:
    case EDQUOT: return PIPS_ERR_WRITE_NO_SPACE;
    default: COMLOG_E(error, "unexpected error in CResponseWriter::write."); return PIPS_ERR_GENERAL;
  }
}

}  // namespace

unsigned CResponseWriter::write(const char* path, const unsigned char* data, size_t size) const {
  if (data == nullptr) {
    COMLOG_E(0, "data is null in CResponseWriter::write.");
    return PIPS_ERR_PARAMETER;
  }
  return write(path, {std::string_view(reinterpret_cast<const char*>(data), size)});
}

unsigned CResponseWriter::write(const char* path, const std::vector<std::string_view>& pieces) const {
  if (path == nullptr) {
    COMLOG_E(0, "path is null in CResponseWriter::write.");
    return PIPS_ERR_PARAMETER;
  }
  struct stat existing;
  // lstat does not follow links, so even a dangling symlink counts as existing.
  if (lstat(path, &existing) == 0) return PIPS_ERR_WRITE_EXISTS;

  // The directory is extracted inside the buffer, so a copy is used and path stays whole for open
  // and unlink.
  char* folder = strdup(path);
  if (folder == nullptr) {
    COMLOG_E(0, "memory shortage in CResponseWriter::write.");
    return PIPS_ERR_NO_MEMORY;
  }
  if (!admbase::extractDirectory(folder)) {
    COMLOG_E(0, "admbase::extractDirectory(%s) failed.", path);
    free(folder);
    return PIPS_ERR_GENERAL;
  }
  const bool folderExists = admbase::directoryExists(folder);
  free(folder);
  if (!folderExists) return PIPS_ERR_WRITE_NO_FOLDER;

  // O_EXCL: a file that appeared since the check is never opened, so only our own file is ever
  // removed on failure.
  const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int error = errno;
    COMLOG_E(error, "fopen error in CResponseWriter::write.");
    if (error == EEXIST) return PIPS_ERR_WRITE_EXISTS;
    COMLOG_E(error, "unexpected error in CResponseWriter::write.");
    return PIPS_ERR_GENERAL;
  }
  // Until fdopen succeeds the descriptor must be closed by hand; afterwards fclose closes it.
  FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    const int error = errno;
    close(fd);
    unlink(path);
    COMLOG_E(error, "fopen error in CResponseWriter::write.");
    COMLOG_E(error, "unexpected error in CResponseWriter::write.");
    return PIPS_ERR_GENERAL;
  }
  int error = 0;
  for (std::string_view piece : pieces) {
    if (!piece.empty() && fwrite(piece.data(), 1, piece.size(), file) != piece.size()) {
      error = errno;
      COMLOG_E(error, "fwrite error in CResponseWriter::write.");
      break;
    }
  }
  // fclose flushes what stdio still buffers, so a full disk may show up only here. It runs even
  // after a failed fwrite, whose earlier error is then kept.
  if (fclose(file) != 0 && error == 0) {
    error = errno;
    COMLOG_E(error, "fclose error in CResponseWriter::write.");
  }
  if (error != 0) {
    unlink(path);
    return codeOfErrno(error);
  }
  return 0;
}
