// One printer's status refresh, and the extra queries it may make.
#include "status_worker.h"

#include <map>
#include <optional>
#include <utility>

#include "CommonUtil/CommonUtil.h"
#include "CommonUtil/WorkerPool.h"
#include "GetPrinterStatusMng/MediaNameCache.h"
#include "GetPrinterStatusMng/PrinterStatusCreator.h"
#include "GetPrinterStatusMng/StatusSteps.h"
#include "status_log.h"

namespace velmora::getprinterstatusmng {
namespace {

constexpr size_t kPathBufferSize = 1024;

struct Address {
  std::string portName, portType, portOption;
};

// The first (input bin id, logical name) pair's name for the bin; empty when none.
std::string logicalNameOf(const TextPairList& pairs, const std::string& inputbin) {
  for (const auto& [id, name] : pairs)
    if (id == inputbin) return name;
  return std::string();
}

// The medium's names in the application's languages, from its names file fetched into the
// printer's working folder, emptied first; none on a failure, which is logged.
std::optional<MediaNameList> fetchMediaNames(CPrinterDeviceAccessEnv& access, const Address& at,
                                             const CPrinterStatusEveryPrinter& record,
                                             const std::string& mediaId) {
  const LoggingInfo* info = record.GetLoggingInfo();
  // The folder's walk, then a session of several commands and the file it writes.
  const velmora::commonutil::WorkerPool::WideStep step;
  const std::string folder = CommonUtil::PrepareWorkingPath(record.GetPrinterId());
  char hmnPath[kPathBufferSize] = {};
  if (folder.empty()) {
    STATUS_LOG_E(info, 0, "failed to prepare working directory.");
    return std::nullopt;
  }
  // The joined path must fit the buffer with its terminator; a longer one makes the fetch fail
  // here instead of passing on a cut path.
  if (!PathCombineMac(hmnPath, sizeof hmnPath, folder.c_str(), "tmp_HMN")) {
    STATUS_LOG_E(info, 0, "failed to append hmn file name to working path.");
    return std::nullopt;
  }
  MediaNameList names;
  const int nameResult =
      access.GetAllLangMediaName(at.portName.c_str(), at.portType.c_str(), at.portOption.c_str(), 0, 0,
                                 mediaId.c_str(), hmnPath, &names);
  if (nameResult != PRDEVAC_SUCCESS) {
    STATUS_LOG_E(info, static_cast<unsigned>(nameResult), "failed to get media name.");
    return std::nullopt;
  }
  return names;
}

// A medium's names as its printer last gave them: its names file is the same for as long as the
// printer has the medium, so it is fetched and read only for a medium not named before. A failed
// fetch is not kept: the next refresh asks again.
MediaNameList mediaNamesOf(CPrinterDeviceAccessEnv& access, const Address& at,
                           const CPrinterStatusEveryPrinter& record, const std::string& mediaId) {
  const MediaNameKey key{at.portType, at.portName, at.portOption, record.GetUniqueId(), mediaId};
  MediaNameCache& cache = MediaNameCache::shared();
  // No lock is held between this lookup and Keep, so two workers that miss the same key may both
  // fetch it; the later Keep then replaces the earlier list.
  if (std::optional<MediaNameList> known = cache.Find(key)) return std::move(*known);
  std::optional<MediaNameList> names = fetchMediaNames(access, at, record, mediaId);
  // The caller gets an empty list, so its input bin is still recorded, only without names.
  if (!names) return {};
  // The list is kept before it is moved out, since the move may leave it empty.
  cache.Keep(key, *names);
  return std::move(*names);
}

// Records one entry for each bin in customTypes, which maps bin ids to medium ids. The logical
// names are asked for once up front; the paper size is asked per bin, and the media names come
// from the cache or a fetch. A failed size or name query leaves only that field empty.
void collectCurrentMedia(CPrinterDeviceAccessEnv& access, const Address& at,
                         CPrinterStatusEveryPrinter& record,
                         const std::map<std::string, std::string>& customTypes) {
  const LoggingInfo* info = record.GetLoggingInfo();
  const char* port = at.portName.c_str();
  const char* type = at.portType.c_str();
  const char* option = at.portOption.c_str();
  TextPairList logicalNames;
  {
    const StepClock clock(StatusStep::InputBins);
    // Without the logical names nothing is recorded for these bins, and the return ends the clock
    // too.
    if (access.GetDispInputbinInfo(port, type, option, 0, 0, &logicalNames) != PRDEVAC_SUCCESS) return;
  }
  for (const auto& [inputbin, mediaId] : customTypes) {
    INPUTBIN_CURRENT_MEDIA_INFO media;
    media.physicalInputbin = inputbin;
    media.mediaId = mediaId;
    media.logicalName = logicalNameOf(logicalNames, inputbin);
    uint32_t height = 0;
    uint32_t width = 0;
    std::optional<StepClock> clock(std::in_place, StatusStep::PaperSize);
    const int sizeResult = access.GetCurrentPaperSizeInfo(port, type, option, 0, 0, inputbin.c_str(),
                                                          &media.paperSize, &height, &width);
    if (sizeResult != PRDEVAC_SUCCESS) {
      STATUS_LOG_E(info, static_cast<unsigned>(sizeResult), "failed to get paper size infomation.");
      // The failed call may have written part of an answer, so the text is emptied.
      media.paperSize.clear();
    }
    // emplace destroys the running clock first, so paper size time stops before media name time
    // starts.
    clock.emplace(StatusStep::MediaNames);
    media.mediaNames = mediaNamesOf(access, at, record, mediaId);
    clock.reset();
    record.AddInputbinCurrentInfo(media);
  }
}

// Statuses and error details of a successful poll.
void storeAnsweredStatus(CPrinterDeviceAccessEnv& access, CPrinterStatusEveryPrinter& record,
                         const std::string& state, bool refused, uint32_t errorCount, const char* port) {
  const LoggingInfo* info = record.GetLoggingInfo();
  // Without errors the state text decides, as the last argument says there is no severity. The
  // status goes to priority 1, matching the count of one that GetPrinterStatusNum gives for a
  // record without details.
  if (errorCount == 0) {
    const PrinterStatusEnum status = CPrinterStatusCreator::create(state, refused, 0, "", info, false);
    record.SetPrinterStatus(1, status);
    STATUS_LOG_I(info, 0, "%s status = %d", port, static_cast<int>(status));
    return;
  }
  // One kept detail serves the loop: after a failed read it still holds the previous one.
  CPrinterErrorDetail kept;
  // Priorities run from 1 up to and including errorCount: a count of 2 stores statuses 1 and 2.
  for (uint32_t priority = 1; priority <= errorCount; ++priority) {
    uint32_t severity = 0;
    std::string summary;
    std::vector<std::string> ink;
    uint32_t errorCode = 0;
    if (access.GetPrinterErrorDetailNoCommunication(priority, &severity, &summary, &ink, &errorCode) !=
        PRDEVAC_SUCCESS)
      STATUS_LOG_E(info, 0, "fail GetPrinterErrorDetailNoCommunication");
    else
      record.AddPrinterErrorDetail(priority, severity, summary, ink, errorCode);
    record.GetPrinterErrorDetail(priority, kept);
    // The severity decides here unless the printer refused: 32, for example, becomes OperatorCall,
    // while a refusal gives ResponseStatusNG at each priority.
    const PrinterStatusEnum status =
        CPrinterStatusCreator::create(state, refused, kept.Severity(), kept.Summary(), info, true);
    record.SetPrinterStatus(priority, status);
    STATUS_LOG_I(info, 0, "%s status = %d", port, static_cast<int>(status));
  }
}

// The status of a failed poll.
PrinterStatusEnum failedPollStatus(int result, bool refused, const char*& name) {
  // The order of the tests matters: a suspended printer is reported as asleep even if it refused,
  // and a refusal hides a communication failure. Each return sets the name for the log through the
  // comma operator, then yields the status.
  if (result == PRDEVAC_SUSPENDED) return name = "SoftOffSleep", SoftOffSleep;
  if (refused) return name = "ResponseStatusNG", ResponseStatusNG;
  if (result == PRDEVAC_COMMUNICATION) return name = "CommunicationError", CommunicationError;
  return name = "InvalidResponseData", InvalidResponseData;
}

}  // namespace

bool prepareAccess(CPrinterDeviceAccessEnv& access, const DeviceSetup& setup, const IpTrackerAdaptor* adaptor,
                   const std::string& uniqueId) {
  access.SetLoggingInfo(setup.loggingInfo);
  // The logging descriptor is already set by now, and the callers here go on to query with the
  // access even after false.
  if (!adaptor) return false;
  access.Initialize(adaptor->context, adaptor->callback, setup.communEnvPath.c_str(), uniqueId.c_str());
  return true;
}

// Runs in a fixed order: poll the printer, store its statuses, collect media, make the extra
// queries the flags ask for, then call the printer's callback. The callback comes last so that its
// receiver finds the record filled. Failed queries are logged and don't prevent the callback; a
// stopped hold or a missing callback does.
void runStatusWorker(const StatusWorkerJob& job) {
  const StepClock whole(StatusStep::Worker);
  CPrinterStatusEveryPrinter& record = *job.record;
  const DeviceSetup& setup = job.setup;
  const LoggingInfo* info = record.GetLoggingInfo();
  // Local copies: port and the other pointers passed below lead into these strings, so they must
  // live as long as the queries.
  const Address at{record.GetPortName(), record.GetPortType(), record.GetPortOption()};
  const char* port = at.portName.c_str();
  const std::string uniqueId = record.GetUniqueId();
  const IpTrackerAdaptor* adaptor = setup.hasAdaptor ? &setup.adaptor : nullptr;
  {
    // This access lives in its own block and is destroyed before the callback is made; the extra
    // queries below open their own.
    CPrinterDeviceAccessEnv access(job.cancel, job.cancelArg, setup.retryCount, setup.retryInterval,
                                   setup.controller.get());
    if (!prepareAccess(access, setup, adaptor, uniqueId))
      STATUS_LOG_E(info, 0, "fail pIpTrackerAdaptor is NULL.");
    std::string state;
    bool refused = false;
    uint32_t errorCount = 0;
    std::map<std::string, std::string> customTypes;
    std::optional<StepClock> poll(std::in_place, StatusStep::Poll);
    const int result = access.GetPrinterStatusNoRelease(
        port, at.portType.c_str(), at.portOption.c_str(), static_cast<uint32_t>(record.GetLocationId()),
        record.GetNicIndex(), &state, &refused, &errorCount, &customTypes);
    if (result == PRDEVAC_SUCCESS) {
      // Done before the library is freed below, since the error details are read through this same
      // access.
      storeAnsweredStatus(access, record, state, refused, errorCount, port);
      // Ends the poll time here, so it covers the storing of statuses but not the media queries,
      // which have clocks of their own.
      poll.reset();
      if (!customTypes.empty()) collectCurrentMedia(access, at, record, customTypes);
    } else {
      const char* name = "";
      // A failed poll still leaves one status, at priority 1, so readers find an entry where an
      // error-free printer's would be.
      record.SetPrinterStatus(1, failedPollStatus(result, refused, name));
      STATUS_LOG_I(info, 0, "%s status = PrinterStatusEnum::%s", port, name);
    }
    // Ends the clock on the failure path; after a success it is already empty and this does
    // nothing.
    poll.reset();
    STATUS_LOG_I(info, 0, "printer device access result = %d", result);
    access.FreePipsLibrary();

    // This one result rules out the extra queries; after other failures they are still tried, each
    // through its own access.
    if (result != PRDEVAC_CODE_27) {
      if (job.flags & GET_STATUS_MAC_ADDRESS) {
        const StepClock clock(StatusStep::MacAddresses);
        const velmora::commonutil::WorkerPool::WideStep step;
        std::vector<std::string> addresses;
        fetchMacAddresses(setup, port, at.portType.c_str(), at.portOption.c_str(), job.cancel, job.cancelArg,
                          &addresses, adaptor, uniqueId.c_str());
        // The list is stored whatever the fetch came to: a failure gives an empty list, which
        // replaces earlier addresses.
        record.SetMacAddress(addresses);
      }
      if (job.flags & GET_STATUS_EID_INFO) {
        const StepClock clock(StatusStep::EidTexts);
        const velmora::commonutil::WorkerPool::WideStep step;
        std::string t1, t2, t3, t4, t5;
        std::string* texts[5] = {&t1, &t2, &t3, &t4, &t5};
        fetchEidTexts(setup, port, at.portType.c_str(), at.portOption.c_str(), job.cancel, job.cancelArg,
                      adaptor, uniqueId.c_str(), texts);
        record.SetEidInfo(t1, t2, t3, t4, t5);
      }
      if (job.flags & GET_STATUS_ADDITIONAL_INFO) {
        const StepClock clock(StatusStep::Location);
        const int additional = fetchAdditionalInfo(setup, job.cancel, job.cancelArg, record);
        if (additional != 0)
          STATUS_LOG_E(info, static_cast<unsigned>(additional), "fail to get additional printer info.");
      }
    }
  }
  // Checked after the queries, so a stop during them still suppresses the callback; the record
  // keeps what was gathered.
  if (job.hold.Stopped())
    STATUS_LOG_I(info, 0, "refresh stopped: printer callback skipped. (%u)", record.GetPrinterId());
  else if (job.notifyPrinter) {
    const StepClock clock(StatusStep::Callback);
    job.notifyPrinter(record.GetPrinterId(), job.user);
  } else
    STATUS_LOG_I(info, 0, "pThreadParam->pNotifyPrinterStatus is null.");
  STATUS_LOG(info, ::velmora::logger::kTrace, 0, "CGetPrinterStatusMng::getStatusThread < ");
}

// Returns 0 only once the firmware version is stored. A location failure is a warning and the
// version is still tried, except for a communication failure, which returns 1 at once. A location
// already stored stays even if the version then fails.
int fetchAdditionalInfo(const DeviceSetup& setup, CancelChecker cancel, void* cancelArg,
                        CPrinterStatusEveryPrinter& record) {
  const IpTrackerAdaptor* adaptor = setup.hasAdaptor ? &setup.adaptor : nullptr;
  CPrinterDeviceAccessEnv access(cancel, cancelArg, setup.retryCount, setup.retryInterval,
                                 setup.controller.get());
  if (!prepareAccess(access, setup, adaptor, record.GetUniqueId()))
    STATUS_LOG_E(setup.loggingInfo, 0, "IpTrackerAdaptor is NULL.");
  const std::string port = record.GetPortName();
  const std::string type = record.GetPortType();
  const std::string option = record.GetPortOption();
  const auto locationId = static_cast<uint32_t>(record.GetLocationId());
  std::string location;
  const int located = access.GetDeviceLocation(port.c_str(), type.c_str(), option.c_str(), locationId,
                                               record.GetNicIndex(), &location);
  if (located == PRDEVAC_SUCCESS) {
    record.SetDeviceLocation(location);
  } else {
    STATUS_LOG(setup.loggingInfo, ::velmora::logger::kWarning, static_cast<unsigned>(located),
               "failed to get deviceLocation. printerId[%u]", record.GetPrinterId());
    if (located == PRDEVAC_COMMUNICATION) return 1;
  }
  std::string version;
  const int versioned = access.GetFirmVersion(port.c_str(), type.c_str(), option.c_str(), locationId,
                                              record.GetNicIndex(), &version);
  if (versioned != PRDEVAC_SUCCESS) {
    STATUS_LOG_E(setup.loggingInfo, static_cast<unsigned>(versioned),
                 "failed to get firmVersion. printerId[%u]", record.GetPrinterId());
    return 1;
  }
  record.SetFirmVersion(version);
  return 0;
}

int fetchEidTexts(const DeviceSetup& setup, const char* portName, const char* portType,
                  const char* portOption, CancelChecker cancel, void* cancelArg,
                  const IpTrackerAdaptor* adaptor, const char* uniqueId, std::string* texts[5]) {
  // Every pointer is checked before the device is contacted, so a bad call costs no communication.
  for (int i = 0; i < 5; ++i)
    if (!texts[i]) {
      STATUS_LOG_E(setup.loggingInfo, 0, "invalid parameter.");
      return 1;
    }
  CPrinterDeviceAccessEnv access(cancel, cancelArg, setup.retryCount, setup.retryInterval,
                                 setup.controller.get());
  prepareAccess(access, setup, adaptor, uniqueId ? uniqueId : "");
  const int result =
      access.GetEidInfo(portName, portType, portOption, 0, 0, texts[0], texts[1], texts[2], texts[3]);
  if (result != PRDEVAC_SUCCESS) {
    STATUS_LOG_E(setup.loggingInfo, static_cast<unsigned>(result), "failed to fetch eid information. [%s]",
                 portName ? portName : "");
    return 1;
  }
  return 0;
}

void fetchMacAddresses(const DeviceSetup& setup, const char* portName, const char* portType,
                       const char* portOption, CancelChecker cancel, void* cancelArg,
                       std::vector<std::string>* list, const IpTrackerAdaptor* adaptor,
                       const char* uniqueId) {
  if (!list) return;
  // Emptied before the query can fail, so an error never leaves the caller's earlier addresses in
  // the list.
  list->clear();
  CPrinterDeviceAccessEnv access(cancel, cancelArg, setup.retryCount, setup.retryInterval,
                                 setup.controller.get());
  if (!prepareAccess(access, setup, adaptor, uniqueId ? uniqueId : ""))
    STATUS_LOG_E(setup.loggingInfo, 0, "fail pIpTrackerAdaptor is NULL - %s", portName ? portName : "");
  TextPairList pairs;
  const int result = access.GetMacAddress(portName, portType, portOption, 0, 0, &pairs);
  if (result != PRDEVAC_SUCCESS) {
    STATUS_LOG_E(setup.loggingInfo, static_cast<unsigned>(result), "fail GetMacAddress - %s",
                 portName ? portName : "");
    return;
  }
  // An empty answer is not an error: it is logged as information and the list stays empty.
  if (pairs.empty())
    STATUS_LOG_I(setup.loggingInfo, 0, "mac address list empty - %s", portName ? portName : "");
  // Keeps the second text of each pair, in the answer's order, and drops the first.
  for (const auto& pair : pairs) list->push_back(pair.second);
}

}  // namespace velmora::getprinterstatusmng
