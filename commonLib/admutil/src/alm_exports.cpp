// Usage-counter exports. A handle is a CAlmDifference; nothing touches the count file until
// ALM_Terminate.
#include <new>
#include <string>

#include "admbase/admbase.h"
#include "alm_data_set.h"
#include "alm_difference.h"
#include "alm_update.h"
#include "count_file.h"
#include "export.h"
#include "logsink/logsink.h"
#include "pcinfo_manager.h"
#include "platform/paths.h"
#include "velmora/admutil_api.h"
#include "velmora/export_guard.h"

using velmora::admutil::AlmOperation;
using velmora::admutil::CAlmDifference;

namespace {

constexpr unsigned kCountFileLockTimeoutMs = 30000;
constexpr size_t kPathSize = 1024;

bool copyKeys(const char** keys, unsigned count, std::vector<std::string>& out, const char* what) {
  if (count > 0 && !keys) {
    COMLOG_E(2, "ALM_Initialize: invalid parameter.");
    return false;
  }
  for (unsigned i = 0; i < count; ++i) {
    std::string key = keys[i] ? keys[i] : "";
    if (!key.empty() && !velmora::admutil::isValidXmlName(key)) {
      COMLOG_E(2, "ALM_Initialize: %s key is not a valid XML name [%s].", what, key.c_str());
      return false;
    }
    out.push_back(std::move(key));
  }
  return true;
}

// Tags become element names of the count file and the survey text; the file's own two elements
// cannot be tags, else a count would overwrite the first-count date or the version.
bool checkTag(const char* tag) {
  if (!velmora::admutil::isValidXmlName(tag)) {
    COMLOG_E(2, "tag is not a valid XML name [%s].", tag);
    return false;
  }
  if (velmora::admutil::isCountFileElement(tag)) {
    COMLOG_E(2, "tag is reserved for the count file [%s].", tag);
    return false;
  }
  return true;
}

int record(void* handle, const char* tag, const AlmOperation& operation) {
  if (!checkTag(tag)) return -1;
  return static_cast<CAlmDifference*>(handle)->RecordOperation(tag, operation);
}

int setCount(void* handle, const char* tag, unsigned count, unsigned mcount, unsigned option) {
  if (!handle || !tag) {
    COMLOG_E(2, "invalid parameter : ALM_SetCount/ALM_SetCountEx.");
    return -1;
  }
  AlmOperation operation;
  operation.type = velmora::admutil::kAlmSetCount;
  operation.count = count;
  operation.mcount = mcount;
  operation.option = option;
  return record(handle, tag, operation);
}

// The count file's lock: "<name>.ctr.lock" beside the count files. Every application of the user
// that merges into a count file of that name takes it, so none loses another's counts (a lock per
// application, in its own lock folder, would let two of them write the file at once). Empty (after
// the log lines) when it cannot be formed.
std::string countFileLockPath(const velmora::admutil::alm_meta_info& meta) {
  std::string lockPath;
  if (!meta.hasName) {
    COMLOG_E(0, "invalid parameter.");
  } else if (const std::string folder = velmora::admutil::countFolderPath(); folder.empty()) {
    COMLOG_E(0, "count folder unknown.");
  } else {
    lockPath = velmora::platform::appendingPathComponent(folder, meta.countFileName + ".ctr.lock");
    if (lockPath.size() >= kPathSize) {
      COMLOG_E(0, "count file lock path too long.");
      lockPath.clear();
    }
  }
  if (lockPath.empty()) COMLOG_E(0, "create_mutex_name failed.");
  return lockPath;
}

int terminate(CAlmDifference* difference) {
  const velmora::admutil::alm_meta_info& meta = difference->GetMetaInfo();
  const std::string lockPath = countFileLockPath(meta);
  if (lockPath.empty()) return -2;  // the handle survives
  void* lock = nullptr;
  int lockResult = admbase::multi_thread_lock(lockPath.c_str(), &lock, kCountFileLockTimeoutMs);
  if (lockResult != 0) {
    COMLOG_E(static_cast<unsigned>(lockResult),
             "lock failed in ALM_Terminate. ALM data in this process will be discarded.");
    return -1;
  }
  int result = -1;
  try {
    if (meta.countKeys.empty() && meta.stringKeys.empty()) {
      velmora::admutil::CAlmProcessor processor;
      result = velmora::admutil::UpdateAlmFile(*difference, processor);
    } else {
      velmora::admutil::CPCInfoManager manager;
      result = velmora::admutil::UpdateAlmFile(*difference, manager);
    }
  } catch (...) {
    COMLOG_E(7, "memory allocation error.");
    result = -1;
  }
  if (!admbase::multi_thread_unlock(lock)) COMLOG_E(0, "unlock failed in ALM_Terminate.");
  return result;
}

// What the usage-counter exports log when an exception meets their border.
void logMemoryError(velmora::ExportFailure) { COMLOG_E(7, "memory allocation error."); }

// An export that records one operation: its arguments checked, the operation made by `make`
// (false: refused, already logged) and recorded, within the exception border.
template <class Make>
int recordOne(void* handle, const char* tag, const char* exportName, Make make) {
  if (!handle || !tag) {
    COMLOG_E(2, "invalid parameter : %s.", exportName);
    return -1;
  }
  return velmora::guardExport(
      -1, -1,
      [&] {
        AlmOperation operation;
        return make(operation) ? record(handle, tag, operation) : -1;
      },
      logMemoryError);
}

}  // namespace

extern "C" {

ADMUTIL_EXPORT int ALM_Initialize(void** handle, const char* name, const char* version,
                                  const char** countKeys, unsigned countKeyCount, const char** stringKeys,
                                  unsigned stringKeyCount) {
  if (!handle) {
    COMLOG_E(2, "ALM_Initialize: invalid parameter.");
    return -1;
  }
  *handle = nullptr;
  return velmora::guardExport(
      -1, -1,
      [&] {
        velmora::admutil::alm_meta_info meta;
        if (name && *name) {
          if (!velmora::admutil::isSafeCountFileName(name) || !velmora::admutil::isValidXmlText(name)) {
            COMLOG_E(2, "ALM_Initialize: count file name refused [%s].", name);
            return -1;
          }
          meta.hasName = true;
          meta.countFileName = name;
          meta.appName = name;
        }
        if (version) meta.version = version;
        // Both go into the count file and the survey text.
        if (meta.version && !velmora::admutil::isValidXmlText(*meta.version)) {
          COMLOG_E(2, "ALM_Initialize: version is not valid UTF-8 XML text.");
          return -1;
        }
        if (!copyKeys(countKeys, countKeyCount, meta.countKeys, "count") ||
            !copyKeys(stringKeys, stringKeyCount, meta.stringKeys, "string"))
          return -1;
        CAlmDifference* difference = new (std::nothrow) CAlmDifference;
        if (!difference) {
          COMLOG_E(7, "failed to create instance in ALM_Initialize.");
          return -1;
        }
        difference->SetMetaInfo(std::move(meta));
        *handle = difference;
        return 0;
      },
      [](velmora::ExportFailure) { COMLOG_E(7, "failed to create instance in ALM_Initialize."); });
}

ADMUTIL_EXPORT int ALM_CountUp(void* handle, const char* tag) {
  return recordOne(handle, tag, __func__, [](AlmOperation& operation) {
    operation.type = velmora::admutil::kAlmCountUp;
    operation.count = 1;
    return true;
  });
}

ADMUTIL_EXPORT int ALM_SetString(void* handle, const char* tag, const char* text) {
  return recordOne(handle, tag, __func__, [&](AlmOperation& operation) {
    if (!text || !*text) {
      operation.type = velmora::admutil::kAlmClearText;
      return true;
    }
    if (!velmora::admutil::isValidXmlText(text)) {
      COMLOG_E(2, "ALM_SetString: text is not valid UTF-8 XML text [%s].", tag);
      return false;
    }
    operation.type = velmora::admutil::kAlmSetText;
    operation.value = text;
    return true;
  });
}

ADMUTIL_EXPORT int ALM_SetCount(void* handle, const char* tag, unsigned count) {
  return velmora::guardExport(
      -1, -1,
      [&] {
        return setCount(handle, tag, count, static_cast<unsigned>(velmora::admutil::kAlmDefaultCeiling), 0);
      },
      logMemoryError);
}

ADMUTIL_EXPORT int ALM_SetCountEx(void* handle, const char* tag, unsigned count, unsigned mcount,
                                  unsigned option) {
  return velmora::guardExport(
      -1, -1, [&] { return setCount(handle, tag, count, mcount, option); }, logMemoryError);
}

ADMUTIL_EXPORT int ALM_Terminate(void** handle) {
  if (!handle) {
    COMLOG_D(2, "NULL pointer received in ALM_Terminate.");
    return -1;
  }
  if (!*handle) {
    COMLOG_E(2, "NULL pointer is pointed from double pointer in ALM_Terminate.");
    return -1;
  }
  auto* difference = static_cast<CAlmDifference*>(*handle);
  int result = 0;
  if (difference->GetCount() > 0) {
    result = terminate(difference);
    if (result == -2) return -1;  // lock path could not be formed: the handle is kept
  }
  delete difference;
  *handle = nullptr;
  return result;
}

}  // extern "C"
