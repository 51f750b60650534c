/*
 * Binds the logger plug-in at run time and writes records through its alWrite entry. The
 * constructor only allocates a zeroed settings record. Load must succeed before Write: it resolves
 * the entry point and fills that record, which Write then passes along with each message. Logging
 * runs the whole sequence on a temporary object for a single record.
 */
#include "Logger/Logger.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "CommonUtil/CommonUtil.h"

namespace {

constexpr size_t kPathBufferSize = 1024;

// Copies text into a fixed field; false when it does not fit whole.
template <size_t N>
bool copyField(char (&field)[N], const char* text) {
  if (!text) return false;
  const size_t length = std::strlen(text);
  // The terminator needs a byte too: a 16-byte field takes at most 15 characters. Longer text is
  // refused whole, leaving the field untouched, rather than cut.
  if (length >= N) return false;
  std::memcpy(field, text, length + 1);
  return true;
}

}  // namespace

CLogger::CLogger(const char* logFilePath) : m_logFilePath(logFilePath ? logFilePath : "") {
  m_pInfo = new (std::nothrow) tagAPPLOGGER_INFO_t;
  // A failed allocation leaves m_pInfo null instead of throwing; Load and Write both test for it
  // and return false.
  if (m_pInfo) std::memset(m_pInfo, 0, sizeof *m_pInfo);
}

CLogger::~CLogger() {
  CommonUtil::FreeLibrary(m_pBundle);  // the code stays loaded
  delete m_pInfo;
}

bool CLogger::Load(const char* version, const char* level, const char* rotateSize, const char* rotateMode) {
  if (!m_pInfo) return false;
  char path[kPathBufferSize] = {};
  if (!CommonUtil::createFilePathFromModulePath(APPLOGGER_BUNDLE_NAME, path, sizeof path)) {
    m_pBundle = nullptr;
    return false;
  }
  m_pBundle = CommonUtil::LoadLibrary(path);
  if (!m_pBundle) return false;
  m_pWrite = reinterpret_cast<PFN_alWrite>(CommonUtil::GetProcAddress(m_pBundle, "alWrite"));
  if (!m_pWrite) return false;
  if (!copyField(m_pInfo->logPath, m_logFilePath.c_str()) || !copyField(m_pInfo->appId, version) ||
      !copyField(m_pInfo->defaultLevels, level))
    return false;
  uint64_t megabytes = 0;
  // Shifting by 20 turns megabytes into bytes, so "10" becomes 10485760.
  m_pInfo->maxSize =
      rotateSize && CommonUtil::string10_to_uint64(rotateSize, &megabytes) ? megabytes << 20 : 0;
  int32_t mode = 0;
  m_pInfo->rotationMode = rotateMode && CommonUtil::string10_to_int32(rotateMode, &mode) ? mode : 3;
  return true;
}

bool CLogger::Write(const char* text, const char* file, unsigned long line, uint32_t code,
                    const char* component, const char* detail, char level) const {
  if (!m_pWrite || !m_pInfo) return false;
  return m_pWrite(file, static_cast<int>(static_cast<uint32_t>(line)), m_pInfo, component, detail, code,
                  level, text) == APPLOGGER_WRITE_OK;
}

bool CLogger::Logging(const char* text, const char* file, unsigned long line, uint32_t code,
                      const char* applicationId, const char* component, const char* detail,
                      const char* levelText, uint32_t rotateSize, uint32_t rotateMode,
                      const char* logFilePath, char level) {
  if (!logFilePath) return false;
  CLogger logger(logFilePath);
  char size[16];
  char mode[16];
  // Load parses its numbers from text, so they are printed first; the largest, 4294967295, has 10
  // digits and fits in 16 bytes.
  if (snprintfMac(size, sizeof size, "%u", rotateSize) < 0 ||
      snprintfMac(mode, sizeof mode, "%u", rotateMode) < 0)
    return false;
  if (!logger.Load(applicationId, levelText, size, mode)) return false;
  return logger.Write(text, file, line, code, component, detail, level);
}
