// A pass of per-printer checks under one deadline, whose late findings never land.
#include "MngPrinterListModel/QoltThreadMng.h"

#include <mutex>
#include <new>
#include <vector>

#include "CommonUtil/WorkerPool.h"
#include "MngPrinterListModel/MngPrinterList.h"
#include "list_log.h"

namespace velmora::mngprinterlistmodel {

// Shared by a pass and its workers; a worker may outlive the pass.
struct PassState {
  // Held across the list write in Commit as well as for the two members below. Different slots
  // need it too: vector<bool> packs its flags, so unlocked writes to neighbouring slots would
  // race.
  std::mutex mutex;
  bool closed = false;
  std::vector<bool> committed;  // per worker slot
};

}  // namespace velmora::mngprinterlistmodel

using velmora::mngprinterlistmodel::PassState;

// An id alone can come to name another printer when the list is rebuilt while a worker still runs,
// so the MAC address and port must match too. The comparison is exact: a record whose address or
// port changed since the task took its copy counts as another printer.
bool isSamePrinterRecord(const CBasePrinterInfo& a, const CBasePrinterInfo& b) {
  return a.MacAddress() == b.MacAddress() && a.PortName() == b.PortName();
}

QoltCheckTask::QoltCheckTask(std::shared_ptr<PassState> pass, CPrinterList* list, CBasePrinterInfo printer,
                             const QoltCheckParams& params)
    : m_pass(std::move(pass)), m_pList(list), m_printer(std::move(printer)), m_params(params) {}

bool QoltCheckTask::Commit(const std::function<void(CBasePrinterInfo&)>& change) {
  const LoggingInfo* m_pLoggingInfo = m_params.loggingInfo;
  // The lock is kept until the list is updated, so closing the pass waits for a write in progress,
  // and a later Commit ends at the check below before it touches m_pList.
  std::lock_guard<std::mutex> lock(m_pass->mutex);
  if (m_pass->closed) {
    LIST_LOG_W(0, "late check result dropped. id=%u port=%s", m_printer.PrinterId(),
               m_printer.PortName().c_str());
    return false;
  }
  // Set even if the record turns out to be gone: the slot says that a finding came in time, which
  // keeps the printer from being marked late.
  m_pass->committed[m_slot] = true;
  const bool stored = m_pList->UpdatePrinterInfo(m_printer.PrinterId(), [&](CBasePrinterInfo& record) {
    if (!isSamePrinterRecord(record, m_printer)) return false;
    change(record);
    return true;
  });
  if (!stored)
    LIST_LOG_W(0, "check result for a printer no longer listed dropped. id=%u", m_printer.PrinterId());
  return stored;
}

int qoltThreadSeq(CMngPrinterList& list, void (*worker)(QoltCheckTask&), const QoltCheckParams& params,
                  uint32_t timeoutSeconds, uint32_t markLate) {
  const LoggingInfo* m_pLoggingInfo = params.loggingInfo;
  CPrinterList* printers = list.GetPrinterList();
  if (!printers || !worker) {
    LIST_LOG_E(0, "pMngPrinterList is NULL.");
    LIST_LOG_E(0, "fail allocate memory.");
    return 1;
  }
  std::shared_ptr<PassState> pass;
  std::vector<std::shared_ptr<QoltCheckTask>> tasks;
  velmora::commonutil::PooledPass workers;
  try {
    pass = std::make_shared<PassState>();
    for (const CBasePrinterInfo& printer : printers->GetPrinterInfoList()) {
      auto task = std::make_shared<QoltCheckTask>(pass, printers, printer, params);
      task->m_slot = tasks.size();
      tasks.push_back(task);
    }
    pass->committed.assign(tasks.size(), false);
  } catch (const std::bad_alloc&) {
    LIST_LOG_E(0, "fail allocate memory.");
    return 1;
  }
  for (const std::shared_ptr<QoltCheckTask>& task : tasks) {
    int error = 0;
    try {
      error = workers.Start([task, worker] { worker(*task); });
    } catch (const std::bad_alloc&) {
      error = ENOMEM;
    }
    // A failed start does not end the pass. The slot stays uncommitted, so a missed deadline marks
    // that printer as well.
    if (error != 0) LIST_LOG_E(static_cast<unsigned>(error), "fail pthread_create");
  }
  if (workers.Started() == 0) {
    LIST_LOG_E(0, "fail qoltThread.Execute.");
    return 1;
  }
  const velmora::commonutil::PooledPass::Outcome outcome = workers.Wait(timeoutSeconds);
  if (!outcome.allEnded) LIST_LOG_E(static_cast<unsigned>(outcome.waitResult), "Failed to pthread_wait.");
  LIST_LOG(::velmora::logger::kTrace, outcome.allEnded ? 1u : 2u, "QoltThreadMng::Wait < ");
  // 0 says that the started workers ended, not that each had a finding. The pass can stay open
  // because none of them is left to write.
  if (outcome.allEnded) return 0;

  // Close the pass: from here on no worker writes the list.
  std::vector<bool> committed;
  {
    std::lock_guard<std::mutex> lock(pass->mutex);
    pass->closed = true;
    committed = pass->committed;
  }
  // An uncommitted slot may belong to a worker still running, one that ended without a finding, or
  // one that never started. Reading the copy lets the list be updated without holding the pass
  // lock.
  for (size_t i = 0; markLate != 0 && i < tasks.size(); ++i) {
    if (committed[i]) continue;
    const CBasePrinterInfo& printer = tasks[i]->Printer();
    printers->UpdatePrinterInfo(printer.PrinterId(), [&](CBasePrinterInfo& record) {
      if (!isSamePrinterRecord(record, printer)) return false;
      record.AddDuplicationInfo(markLate);
      return true;
    });
  }
  return 3;
}

void prepareCheckAccess(CPrinterDeviceAccessEnv& access, const QoltCheckTask& task, bool withTracker) {
  const QoltCheckParams& params = task.Params();
  access.SetLoggingInfo(params.loggingInfo);
  // The check must want the tracker and the caller must have one. With neither a tracker nor an
  // environment text, Initialize is not called at all.
  const bool tracker = withTracker && params.hasAdaptor;
  if (tracker || params.hasCommunEnv)
    access.Initialize(tracker ? params.adaptor.context : nullptr, tracker ? params.adaptor.callback : nullptr,
                      params.hasCommunEnv ? params.communEnv.text.c_str() : nullptr,
                      task.Printer().MacAddress().c_str());
}
