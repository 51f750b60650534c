// CSequence state, the generator, the repeat policy, connection conversion and the transport
// callbacks.

#include "qoltseq/sequence.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "admbase/admbase.h"
#include "logsink/logsink.h"
#include "picott/picott_mng.h"
#include "qoltseq/name_resolution.h"

namespace {

constexpr unsigned kDefaultRepeatPauseMs = 1000;
// Lower bound for the gap between idle ticks: an intervalMs of 20 is treated as 100.
constexpr unsigned kMinResponseWaitPauseMs = 100;
constexpr unsigned kResolveOptions = 7;  // IPv4 and IPv6, a single address

// When the caller's wait callback of one wait on this thread was called last.
struct WaitPace {
  // The info pointer identifies the wait; a tick with another pointer is reported at once.
  const void* info = nullptr;
  std::chrono::steady_clock::time_point lastCall;
};

void pauseMs(unsigned ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Copies a text of at most 255 characters into a 256-byte field, reading no further than that.
bool copyAddress(char (&dst)[256], const char* src, size_t srcWidth) {
  // Stops at the source width or at 256, whichever is smaller. A result of 256 means no terminator
  // was found in time and is refused; 255 characters still fit with their terminator. An
  // unterminated 64-byte field gives 64 and is terminated in the copy.
  const size_t length = strnlen(src, std::min(srcWidth, sizeof(dst)));
  if (length >= sizeof(dst)) {
    COMLOG_E(0, "failed to copy str(%s)", std::string(src, length).c_str());
    return false;
  }
  memcpy(dst, src, length);
  dst[length] = '\0';
  return true;
}

// Fills address, connType and nicIndex from the first address found. On failure the connection may
// be partly filled, so it must not be used after a non-zero code.
unsigned resolveBonjourName(const char* name, _tagConnectInfo* connection) {
  std::vector<velmora::qoltseq::ResolvedAddress> addresses;
  const int code = velmora::qoltseq::resolveName(name, kResolveOptions, &addresses);
  if (code == velmora::qoltseq::kNoResolver) {
    COMLOG_E(0, "generateResolver() returned null in qoltseq.");
    return PIPS_ERR_GENERAL;
  }
  if (code != 0) {
    COMLOG_E(code, "could not resolve IP address from bonjour name(%s).", name);
    if (code == 32) return PIPS_ERR_BONJOUR_NOT_FOUND;
    if (code == 31) return PIPS_ERR_BONJOUR_TRY_AGAIN;
    return PIPS_ERR_BONJOUR_OTHER;
  }
  if (addresses.empty()) {
    COMLOG_E(0,
             "IP address resolution was successful but retreived no address from bonjour "
             "name(%s).",
             name);
    return PIPS_ERR_BONJOUR_NOT_FOUND;
  }
  const velmora::qoltseq::ResolvedAddress& first = addresses.front();
  // The extra 1 brings the string's own terminator within reach: 255 characters pass, 256 fail.
  if (!copyAddress(connection->address, first.address.c_str(), first.address.size() + 1)) {
    return PIPS_ERR_GENERAL;
  }
  // The Bonjour type is replaced by that of the address found, so the transport connects as if the
  // caller had given an IP address.
  if (first.family == 2) {
    connection->connType = PIPS_PORT_IPV4;
  } else if (first.family == 23) {
    connection->connType = PIPS_PORT_IPV6;
  } else {
    COMLOG_E(0, "illegal address family(%d)", first.family);
    return PIPS_ERR_GENERAL;
  }
  connection->nicIndex = first.scopeId;
  return 0;
}

}  // namespace

// ---- repeat policy and connection conversion ----

SequenceRepeatPolicy sequenceRepeatPolicy(const _tagPipsConfig* config) {
  SequenceRepeatPolicy policy;
  // The budget counts repeats after the first run, so 2 allows three runs in startAll.
  policy.budget = config ? config->retryCount : 0;
  policy.pauseMs = kDefaultRepeatPauseMs;
  if (config != nullptr && config->extNum >= 1 && config->pExt != nullptr) {
    const tagPipsConfigExt& entry = config->pExt[0];
    // The upper 16 bits of the first extension entry carry a budget and the lower 16 are read by
    // extensionValue. For example 0x30005 gives a budget of 3 and an extension value of 5. An
    // upper half of zero leaves retryCount in force, so the entry cannot ask for zero repeats.
    if (entry.first >= 0x10000) policy.budget = entry.first >> 16;
    // Zero keeps the default pause of 1000 ms.
    if (entry.second != 0) policy.pauseMs = entry.second;
  }
  return policy;
}

// Runs once before Initialize and again for each request sent, so a Bonjour name is resolved anew
// each time. The connection is cleared first, while the retry structures are written only once the
// address part has succeeded. A null config is refused here, and startAll relies on that before it
// reads config->portType.
unsigned convertCommConfig(const _tagPipsConfig* config, _tagConnectInfo* connection, _tagCommRetry* retry,
                           _tagCommRetry* retry2) {
  if (config == nullptr || connection == nullptr || retry == nullptr || retry2 == nullptr) {
    COMLOG_E(0, "invalid parameter.");
    return PIPS_ERR_GENERAL;
  }
  *connection = _tagConnectInfo{};
  // portType also carries option bits, which must be masked off before the type is compared.
  connection->connType = config->portType & PIPS_PORT_TYPE_MASK;
  if (connection->connType == PIPS_PORT_BONJOUR) {
    // The name must fit the field before it can be handed to the resolver.
    char name[256];
    if (!copyAddress(name, config->portName, sizeof(config->portName))) return PIPS_ERR_GENERAL;
    const unsigned code = resolveBonjourName(name, connection);
    if (code != 0) return code;
  } else {
    if (!copyAddress(connection->address, config->portName, sizeof(config->portName))) {
      return PIPS_ERR_GENERAL;
    }
    // For a Bonjour name the index comes from the resolved scope id instead.
    connection->nicIndex = config->nicIndex;
  }
  connection->pfnCancelCheck = config->pfnCancelCheck;
  connection->pCancelCheckArg = config->pCancelCheckArg;
  connection->locationId = config->locationId;
  retry->retryCount = config->retryCount;
  retry->retryInterval = config->retryInterval;
  retry2->retryCount = config->retryCount2;
  retry2->retryInterval = config->retryInterval2;
  return 0;
}

// ---- CSequence ----

CSequence::CSequence() : m_session(new (std::nothrow) CPicottMng()) { CSequence::readFixedJobDescription(); }

// startAll clears the pointer when a filter takes the session over, so only a session still held
// here is deleted.
CSequence::~CSequence() { delete m_session; }

bool CSequence::newJobDescription() {
  return admbase::generateGUID(m_jobDescription, sizeof(m_jobDescription));
}

void CSequence::setPasswordDecodeLogic(PasswordDecodeLogic logic) { m_passwordDecodeLogic = logic; }

void CSequence::setEncryptDataLogic(EncryptDataLogic logic, const char* argument) {
  m_encryptDataLogic = logic;
  m_encryptDataArgument = argument;
}

void CSequence::setParam(const char* param) { m_param = param; }
const char* CSequence::getParam() const { return m_param; }
const char* CSequence::getJobDescription() const { return m_jobDescription; }
void CSequence::addStartParam(const node_t& node) { m_startParams.push_back(node); }

void CSequence::setEndSeqCallback(tagPIPS_PROGRESS_CALLBACK_INFO* info, CResponseFilter* filter) {
  m_endSeqCallback = {info, filter};
}
void CSequence::setBodySeqCallback(tagPIPS_PROGRESS_CALLBACK_INFO* info, CResponseFilter* filter) {
  m_bodySeqCallback = {info, filter};
}
void CSequence::setBodyRespCallback(tagPIPS_PROGRESS_CALLBACK_INFO* info, CResponseFilter* filter) {
  m_bodyRespCallback = {info, filter};
}
void CSequence::setStartRespCallback(tagPIPS_PROGRESS_CALLBACK_INFO* info, CResponseFilter* filter) {
  m_startRespCallback = {info, filter};
}
void CSequence::setStartExpRespCallback(tagPIPS_PROGRESS_CALLBACK_INFO* info, CResponseFilter* filter) {
  m_startExpRespCallback = {info, filter};
}

void CSequence::setJobConf(const std::vector<node_t>& list) { m_jobConf = list; }
void CSequence::setMode(uint32_t mode) { m_mode = mode; }
uint32_t CSequence::getMode() const { return m_mode; }
unsigned CSequence::readFixedJobDescription() { return 0; }

// ---- CSequenceGenerator ----

namespace {

template <typename Seq>
CSequence* make() {
  return new (std::nothrow) Seq();
}

// The authenticating flag changes the choice only for status, receive and send operations; the
// other types get the same sequence with or without it. Types not listed fall back to CSimpleSeq.
CSequence* makeForType(E_QOLTOP_TYPE type, bool authenticating) {
  switch (type) {
    case QOLTOP_GET_CAPABILITY: return make<CSimpleSeq>();
    case QOLTOP_GET_STATUS: return authenticating ? make<CSimpleAuthSeq>() : make<CSimpleSeq>();
    case QOLTOP_RESOURCE_RECEIVE:
    case QOLTOP_JOB_RECEIVE_DATA: return authenticating ? make<CJobAuthSeq>() : make<CJobSeq>();
    case QOLTOP_JOB_SEND_DATA:
    case QOLTOP_CHECK_DATA:
    case QOLTOP_RESOURCE_SEND:
      return authenticating ? make<CJobAuthWithEncryptSeq>() : make<CJobWithEncryptSeq>();
    case QOLTOP_DELETE_DATA:
    case QOLTOP_MODE_SHIFT:
    case QOLTOP_SEND_DATA:
    case QOLTOP_JOB_SET_CONFIGURATION:
    case QOLTOP_SET_JOB_CONFIGURATION:
    case QOLTOP_UPDATE_DATA:
    case QOLTOP_VENDOR_CMD:
    case QOLTOP_CLEANING:
    case QOLTOP_ROLLER_CLEANING:
    case QOLTOP_SET_CONFIGURATION_JOB:
    case QOLTOP_TEST_PRINT: return make<CJobSeq>();
    default: return make<CSimpleSeq>();
  }
}

}  // namespace

CSequence* CSequenceGenerator::generate(E_QOLTOP_TYPE type, const char* param, bool newJobDescription) {
  // An empty text counts like null: no authentication.
  const bool authenticating = param != nullptr && param[0] != '\0';
  CSequence* sequence = nullptr;
  // The nothrow new covers only the memory of the object itself; its constructor may still throw
  // bad_alloc while building members.
  try {
    sequence = makeForType(type, authenticating);
  } catch (const std::bad_alloc&) {
    sequence = nullptr;
  }
  if (sequence == nullptr) {
    COMLOG_E(0, "memory shortage in CSequenceGenerator::generate.");
    return nullptr;
  }
  sequence->setParam(param);
  if (newJobDescription) sequence->newJobDescription();
  return sequence;
}

// ---- callbacks handed to the transport ----

unsigned waitResponseCallback(_tagCmdSpec* answer, void* filter, void* info) {
  // Drops ticks without an answer; the other variant passes them to the caller as paced idle
  // ticks.
  if (answer == nullptr || info == nullptr) return 0;
  return waitResponseCallback_including_void_read(answer, filter, info);
}

unsigned waitResponseCallback_including_void_read(_tagCmdSpec* answer, void* filterArg, void* infoArg) {
  auto* info = static_cast<tagPIPS_PROGRESS_CALLBACK_INFO*>(infoArg);
  if (info == nullptr) return 0;
  // The pause paces the idle ticks only, and it is not slept here: sleeping in the transport's
  // callback held back the printer's answer, so every report cost a whole pause and the final
  // answer waited out the last one. An answer reaches the caller as soon as it is read.
  thread_local WaitPace pace;
  const auto now = std::chrono::steady_clock::now();
  const auto pause = std::chrono::milliseconds(std::max(info->intervalMs, kMinResponseWaitPauseMs));
  // With intervalMs 250, idle ticks at 0, 100 and 260 ms are reported, dropped and reported. A
  // tick with an answer skips this test and restarts the pause.
  if (answer == nullptr && pace.info == info && now - pace.lastCall < pause) return 0;
  pace = {info, now};
  if (info->pfnProgress != nullptr) {
    std::string text;
    unsigned value = 0;
    if (auto* filter = static_cast<CResponseFilter*>(filterArg)) {
      // The answer is linked without a session and only while it is read; it is unlinked before
      // the caller's callback runs.
      filter->linkResponse(answer, answer ? 1 : 0, nullptr);
      try {
        filter->get(&text);
      } catch (const std::bad_alloc&) {
        // A shortage while reading is no reason to stop: the caller is still called, with an empty
        // text.
        text.clear();
      }
      value = filter->convert(text.c_str());
      filter->unlinkResponse();
    }
    const unsigned stop = info->pfnProgress(text.c_str(), value, info->pUserData);
    // A non-zero value from the caller goes back to the transport unchanged.
    if (stop != 0) return stop;
  }
  return 0;
}

// Reports the counter with a null text. Unlike the response wait this one does sleep in the
// callback, so intervalMs slows the sending itself; 0 means no pause, and a stop request returns
// before the pause.
unsigned senddataProgressCallback(_tagCmdSpec*, void* counterArg, void* infoArg) {
  auto* info = static_cast<tagPIPS_PROGRESS_CALLBACK_INFO*>(infoArg);
  if (info == nullptr) return 0;
  if (info->pfnProgress != nullptr) {
    const unsigned value = counterArg ? *static_cast<uint32_t*>(counterArg) : 0;
    const unsigned stop = info->pfnProgress(nullptr, value, info->pUserData);
    if (stop != 0) return stop;
  }
  pauseMs(info->intervalMs);
  return 0;
}

unsigned datasizeResponseCallback(_tagCmdSpec* answer, void* filterArg, void* sizeArg) {
  // Returned when no usable size was obtained; *size is then left as it was.
  constexpr unsigned kInvalid = 0xFFFFFFFFu;
  auto* filter = static_cast<CDataSizeFilter*>(filterArg);
  auto* size = static_cast<uint32_t*>(sizeArg);
  if (answer == nullptr || filter == nullptr || size == nullptr) return kInvalid;
  std::string text;
  filter->linkResponse(answer, 1, nullptr);
  unsigned code;
  try {
    code = filter->get(&text);
  } catch (const std::bad_alloc&) {
    code = PIPS_ERR_NO_MEMORY;
  }
  filter->unlinkResponse();
  // A missing or empty size value is a valid answer and means zero, whereas a text that is not a
  // decimal number is refused below.
  if (code == PIPS_ERR_NOT_FOUND || code == PIPS_ERR_EMPTY_VALUE) {
    *size = 0;
    return 0;
  }
  uint32_t value = 0;
  if (code == 0 && admbase::string10_to_uint32(text.c_str(), &value)) {
    *size = value;
    return 0;
  }
  return kInvalid;
}
