// The background check that every managed printer still answers with its registered MAC address.
#include <strings.h>

#include <cerrno>
#include <new>

#include "CommonUtil/RunningJobs.h"
#include "MngPrinterListModel/MngPrinterListModel.h"
#include "PrinterDeviceAccess/ConnectionController.h"
#include "list_log.h"

namespace {

// LIST_LOG takes whatever m_pLoggingInfo is in scope where it is used; this null one serves code
// that has no nearer one.
constexpr const LoggingInfo* m_pLoggingInfo = nullptr;

// Needs a variable called task in scope and logs with the descriptor of that task's pass.
#define TASK_LOG(level, code, ...) VELMORA_LOG_WITH(task.Params().loggingInfo, (level), (code), __VA_ARGS__)

// One managed printer: its MAC answers set or clear its mismatch flag; no answer leaves it.
void validateSamePrinters(QoltCheckTask& task) {
  const CBasePrinterInfo& printer = task.Printer();
  const QoltCheckParams& params = task.Params();
  CPrinterDeviceAccessEnv access(params.cancel, params.cancelArg, params.retryCount, params.retryInterval,
                                 params.controller.get());
  prepareCheckAccess(access, task, true);  // the tracker may follow a printer whose address changed
  TextPairList pairs;
  const int result =
      access.GetMacAddress(printer.PortName().c_str(), printer.PortType().c_str(),
                           printer.PortOption().c_str(), printer.LocationId(), printer.NicIndex(), &pairs);
  if (result != 0) {
    TASK_LOG(::velmora::logger::kError, static_cast<unsigned>(result), "fail GetMacAddress - %s",
             printer.PortName().c_str());
    return;
  }
  // Handled apart from the loop: with no pairs, answered would stay false and the printer would be
  // flagged as a mismatch without having given an address.
  if (pairs.empty()) {
    TASK_LOG(::velmora::logger::kInfo, 0, "GetMacAddress none - %s", printer.PortName().c_str());
    return;
  }
  bool answered = false;
  for (const auto& [name, address] : pairs) {
    TASK_LOG(::velmora::logger::kInfo, 0, "GetMacAddress = %s : %s ", name.c_str(), address.c_str());
    // Case is ignored because hex digits may be written either way: 02:00:5E:00:00:02 and
    // 02:00:5e:00:00:02 are the same address. One match among the addresses is enough.
    if (strcasecmp(address.c_str(), printer.MacAddress().c_str()) == 0) {
      answered = true;
      break;
    }
  }
  task.Commit([&](CBasePrinterInfo& record) { record.SetMismatch(!answered); });
}

}  // namespace

int CMngPrinterListModel::ValidateSamePrinter(CancelChecker cancel, void* cancelArg,
                                              CConnectionController* controller,
                                              ValidateCompleteCallback complete, void* user) {
  if (!m_validating || !m_pCurrentPrinterList) return 1;
  bool idle = false;
  // Lets one validation run at a time; a second call gets 4. From here on each way out has to
  // clear the flag, or later calls would be refused for good.
  if (!m_validating->compare_exchange_strong(idle, true)) return 4;
  QoltCheckParams params = CheckParams(cancel, cancelArg, false);
  if (!params.hold) {
    LIST_LOG_E(0, "validation refused: the model is stopped.");
    *m_validating = false;
    return 1;
  }
  params.controller = shareController(controller);
  params.hasCommunEnv = false;  // the validation hands no environment text
  // The thread share-owns the list and the flag: it never outlives what it works on.
  std::shared_ptr<CMngPrinterList> list = m_pCurrentPrinterList;
  std::shared_ptr<std::atomic<bool>> validating = m_validating;
  const uint32_t timeout = m_threadTimeout;
  int error = 0;
  try {
    error = velmora::commonutil::StartDetachedThread([list, validating, params, timeout, complete, user] {
      // The last argument, 0, means that a missed deadline marks no printer. The callback gets
      // this result (0, 1 or 3) before the flag is cleared, so starting a new validation from
      // inside the callback returns 4.
      const int result = qoltThreadSeq(*list, validateSamePrinters, params, timeout, 0);
      if (params.hold.Stopped())
        LIST_LOG_I(0, "validation stopped: completion callback skipped.");
      else if (complete)
        complete(static_cast<uint32_t>(result), user);
      *validating = false;
    });
  } catch (const std::bad_alloc&) {
    LIST_LOG_E(0, "new t_validate_tp failed.");
    *m_validating = false;
    return 1;
  }
  // No thread runs in this case, so the callback is not called and the caller learns of the
  // failure from the return value alone.
  if (error != 0) {
    LIST_LOG_E(static_cast<unsigned>(error), "Failed to pthread_create.");
    *m_validating = false;
    return MPL_E_FAITAL;
  }
  // Says only that the thread was started; the outcome of the checks goes to the callback.
  return 0;
}
