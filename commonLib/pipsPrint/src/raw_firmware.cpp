// Raw answers written to a file, and the firmware update sent as a "system_binary" job.

#include <unistd.h>

#include <cerrno>
#include <memory>

#include "local_api.h"
#include "print_common.h"

// Returns 6 for a null config or path, 1 when no sequence can be made, and otherwise the code of
// the first step that fails. path is handed to write() only after the exchange and setup() have
// both returned 0.
unsigned int localPPGetRawResponse(const tagPipsConfig* config, const char* path, unsigned int operation) {
  if (!config || !path) {
    COMLOG_E(6, "parameter error:%p %p", static_cast<const void*>(config), static_cast<const void*>(path));
    return 6;
  }
  const auto op = static_cast<E_QOLTOP_TYPE>(operation);
  std::unique_ptr<CSequence> sequence(CSequenceGenerator::generate(op, nullptr, false));
  if (!sequence) {
    COMLOG_E(1, "CSequenceGenerator::generate failed.");
    return 1;
  }
  CSimpleRequest request(PP_SERVICE, op, sequence->getJobDescription(), QOLTSEQ_STEP_START);
  CRawFilter filter;
  unsigned result = sequence->startAll(&request, config, &filter);
  if (result != 0) {
    COMLOG_E(result, "QOLT sequence startAll() failed.");
    return result;
  }
  result = filter.setup();
  if (result != 0) {
    COMLOG_E(result, "RawFilter setup() failed.");
    return result;
  }
  result = filter.write(path);
  if (result != 0) {
    COMLOG_E(result, "RawFilter write(%s) failed.", path);
    return result;
  }
  return 0;
}

namespace {

// 10 * 1024 * 1024, which stands in for a maxMemory of 0.
constexpr unsigned int kDefaultChunkSize = 10485760;

// Adds the data source and the three parameters to the request. The first call that fails ends it
// with 1, and sendFirmware then starts nothing.
unsigned addFirmwareParams(CSimpleRequest* request, const char* filePath, unsigned int chunkSize,
                           uint32_t fileSize) {
  if (!request->setAppDataPath(filePath, chunkSize)) {
    COMLOG_E(1, "Failed to setAppDataPath(pFilePath=%s, memSize=%u)", filePath, chunkSize);
    return 1;
  }
  // A uint32_t has at most 10 decimal digits (4294967295), so the digits and the terminating null
  // fit in 16 bytes.
  char sizeText[16];
  if (snprintfMac(sizeText, sizeof(sizeText), "%u", fileSize) < 0) {
    COMLOG_E(1, "Failed to convert to string(%u)", fileSize);
    return 1;
  }
  const std::pair<const char*, const char*> params[] = {
      {"qolt:format", "system_binary"}, {"qolt:datasize", sizeText}, {"qolt:continue", "OFF"}};
  for (const auto& [name, value] : params) {
    if (!request->addParam(name, value)) {
      COMLOG_E(1, "Failed to addParam(%s=%s)", name, value);
      return 1;
    }
  }
  return 0;
}

// Job settings go onto the sequence as start parameters, while the file and its format and size go
// onto the request, which is made for the body step. Both must be complete before startAll() runs.
unsigned sendFirmware(const tagPipsConfig* config, const char* filePath,
                      tagPIPS_PROGRESS_CALLBACK_INFO* progress, const char* jobName, unsigned int chunkSize,
                      uint32_t fileSize) {
  std::unique_ptr<CSequence> sequence(CSequenceGenerator::generate(QOLTOP_SEND_DATA, nullptr, false));
  if (!sequence) {
    COMLOG_E(1, "Failed to generate sequence.");
    return 1;
  }
  sequence->addStartParam(node_t("qolt:job_execution_mode", "not_store"));
  sequence->addStartParam(node_t("qolt:job_execution_timing", "wait_script_end"));
  // The name can come from the caller, so it is marked as CDATA, where characters such as < and &
  // need no escaping. A null jobName becomes "Firmware".
  node_t name("qolt:jobname", jobName ? jobName : "Firmware");
  name.setCData(true);
  sequence->addStartParam(name);
  sequence->setBodySeqCallback(progress, nullptr);

  CSimpleRequest request(PP_SERVICE, QOLTOP_SEND_DATA, sequence->getJobDescription(), QOLTSEQ_STEP_BODY);
  CResponseFilter filter;
  unsigned result = addFirmwareParams(&request, filePath, chunkSize, fileSize);
  if (result == 0) result = sequence->startAll(&request, config, &filter);
  return result;
}

}  // namespace

// All checks come before any sequence is made: 6 for a null config or filePath, 31 for an
// unreadable file, 10 for a size of 0. After that the result is the one of sendFirmware. progress
// and jobName may be null as far as these checks go.
unsigned int localPPUpdateFirmware(const tagPipsConfig* config, const char* filePath,
                                   tagPIPS_PROGRESS_CALLBACK_INFO* progress, const char* jobName,
                                   unsigned int maxMemory) {
  if (!config || !filePath) {
    COMLOG_E(6, "Invalid Parameter.");
    return 6;
  }
  errno = 0;
  if (access(filePath, R_OK) != 0) {
    COMLOG_E(31, "Failed to access read. (%s)", filePath);
    return 31;
  }
  const uint32_t fileSize = admbase::getFileSize(filePath);
  if (fileSize == 0) {
    COMLOG_E(10, "Invalid file. size is 0");
    return 10;
  }
  COMLOG_I(0, "PPUpdateFirmware start (pFilePath = %s, pCallbackInfo = 0x%lx, pJobName = %s, maxMemory = %u)",
           filePath, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(progress)),
           jobName ? jobName : "NULL", maxMemory);
  // A maxMemory of 4096 is passed on as the chunk size unchanged, while 0 selects
  // kDefaultChunkSize.
  const unsigned result =
      sendFirmware(config, filePath, progress, jobName, maxMemory ? maxMemory : kDefaultChunkSize, fileSize);
  COMLOG_I(result, "PPUpdateFirmware end (result = %lu)", static_cast<unsigned long>(result));
  return result;
}
