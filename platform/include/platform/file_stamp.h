#pragma once
// What stat says about a file, to tell whether it changed since it was last looked at.

#include <sys/stat.h>

#include <ctime>

namespace velmora::platform {

struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  static FileStamp of(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
  }

  bool operator==(const FileStamp& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           same(modified, other.modified) && same(changed, other.changed);
  }

  // File times advance in coarse ticks: a file changed again within the tick of the read keeps
  // its stamp. A stamp is trusted only when the file had been left alone for a while before it
  // was read; until then the file is read afresh each time.
  bool settledBefore(const timespec& readAt) const {
    return older(modified, readAt) && older(changed, readAt);
  }

  static timespec now() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return t;
  }

 private:
  static bool same(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  }
  // More than a second between the file's time and the read: far more than the tick of a local
  // file system.
  static bool older(const timespec& fileTime, const timespec& readAt) {
    const long long fileNs = static_cast<long long>(fileTime.tv_sec) * 1000000000LL + fileTime.tv_nsec;
    const long long readNs = static_cast<long long>(readAt.tv_sec) * 1000000000LL + readAt.tv_nsec;
    return readNs - fileNs > 1000000000LL;
  }
};

}  // namespace velmora::platform
