/*
 * Plays the calibration service in memory, so a test can drive code that talks to printers without
 * a device. A factory makes service objects, and they work on one State shared with the fake that
 * made the factory. An operation first checks the output pointers it has, then goes through
 * State::enter, which records the call, may park it, asks the cancel check and looks for a
 * scripted result. Only when none of these ends the call does the operation fill its outputs, from
 * a copy of the printer taken under the mutex. A printer has to be set before the calls that
 * should reach it.
 */
#include "CalibInfoMng/fake_calib_info_mng.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>

namespace velmora::calibinfomng::test {

// The switch has no default label, so a compiler that checks switches over enums can point out a
// new Op missing here; the "?" is left for a value outside the enumerators.
const char* opName(Op op) {
  switch (op) {
    case Op::ExecCalibration: return "ExecCalibration";
    case Op::ExecCalibrationS: return "ExecCalibrationS";
    case Op::CancelCalibration: return "CancelCalibration";
    case Op::GetCalibrationExecStatus: return "GetCalibrationExecStatus";
    case Op::GetMACAddressAndModel: return "GetMACAddressAndModel";
    case Op::GetExecCalibSyncType: return "GetExecCalibSyncType";
    case Op::IsSupportedCalibrationExec: return "IsSupportedCalibrationExec";
    case Op::GetAdjustCalibration: return "GetAdjustCalibration";
    case Op::GetFeedingInputbinInfo: return "GetFeedingInputbinInfo";
    case Op::GetMediaIdAndNameList: return "GetMediaIdAndNameList";
    case Op::GetCalibrationInputbin: return "GetCalibrationInputbin";
    case Op::GetOneMediaInfo: return "GetOneMediaInfo";
    case Op::GetAllMediaInfo: return "GetAllMediaInfo";
  }
  return "?";
}

// Without an exact match the fallback is the first name in map order, which is sorted by locale
// and not by insertion: with names for "en" and "de", asking for "fr" gives the "de" one. The null
// test has to come first, since a std::string key can't be built from a null pointer.
std::string FakeMediaInfo::GetName(const char* locale) const {
  if (!locale) return {};
  auto found = media_.names.find(locale);
  if (found != media_.names.end()) return found->second;
  return media_.names.empty() ? std::string() : media_.names.begin()->second;
}

using PrinterKey = std::pair<std::string, uint32_t>;

// Owned jointly by the fake, its factories and their services, so it lives until the last of them
// is gone. The mutex guards the other fields and isn't recursive: the methods here lock it
// themselves and must be called without it.
struct FakeCalibInfo::State {
  mutable std::mutex mutex;
  // Signals both a newly recorded call and a lifted hold. Threads waiting for different conditions
  // share it, so it needs notify_all; notify_one could wake just a thread whose condition still
  // fails.
  mutable std::condition_variable changed;
  std::map<PrinterKey, FakePrinter> printers;
  // Status answers given so far, counted per printer and not per job: two jobs on one printer move
  // through the same list.
  std::map<PrinterKey, size_t> statusAnswered;
  // Pairs of port name and result for each operation, oldest first.
  std::map<Op, std::deque<std::pair<std::string, unsigned>>> scripted;
  std::set<Op> held;
  std::vector<FakeCall> calls;
  std::vector<int> progressAnswers;
  unsigned nextJob = 1;

  // Records the call, honours the cancel check, a hold and a scripted result. Returns true with
  // `result` set when the call ends here; otherwise `printer` is a copy of the printer.
  bool enter(FakeCall call, const PrinterPort& port, CancelCheck check, void* arg, unsigned* result,
             FakePrinter* printer) {
    // Taken out first, because call is moved into the record while op is still needed for the hold
    // and the scripted results.
    const Op op = call.op;
    {
      std::unique_lock<std::mutex> lock(mutex);
      calls.push_back(std::move(call));
      changed.notify_all();
      // The mutex stays locked from the recording until the wait begins, so whoever sees the
      // recorded call of a held operation knows that it has reached the hold.
      if (held.count(op)) {
        // The outcome of the wait is ignored: after a time-out the call goes on as if it had been
        // released.
        changed.wait_for(lock, std::chrono::seconds(20), [&] { return held.count(op) == 0; });
      }
    }
    // Asked without the mutex, so the check may itself use the fake, and after the hold, so a
    // cancel requested while the call was parked still takes effect. A call that ends here uses up
    // no scripted result.
    if (check && check(arg) != 0) {
      *result = kCalibInfoCommunication;
      return true;
    }
    std::lock_guard<std::mutex> lock(mutex);
    auto& queue = scripted[op];
    // Takes the oldest entry that fits this port and leaves the others in place. With ("A", 5),
    // ("A", 6) and ("", 7) queued, a call for port "B" gets 7, and the next two for "A" get 5 and
    // 6.
    for (auto it = queue.begin(); it != queue.end(); ++it) {
      if (it->first.empty() || it->first == port.portName) {
        *result = it->second;
        // Erasing invalidates the deque's iterators, so the loop must not go on after this.
        queue.erase(it);
        return true;
      }
    }
    // The printer is looked up by port name and location id together, whereas the scripted results
    // above are matched by port name alone.
    auto found = printers.find({port.portName, port.locationId});
    if (found == printers.end()) {
      *result = kCalibInfoCommunication;
      return true;
    }
    *printer = found->second;
    return false;
  }

  // Reads the stored printer and not the copy from enter, so statuses set in the meantime count.
  // With two statuses the index runs 0, 1, 1, and so on, because it is capped at the last entry.
  unsigned nextStatus(const PrinterPort& port) {
    std::lock_guard<std::mutex> lock(mutex);
    const PrinterKey key{port.portName, port.locationId};
    const auto& statuses = printers[key].jobStatuses;
    // Must come before the index is computed: size() - 1 of an empty list wraps to the largest
    // size_t, and the cap would let index 0 through.
    if (statuses.empty()) return kJobProcessing;
    size_t& answered = statusAnswered[key];
    const unsigned status = statuses[std::min(answered, statuses.size() - 1)];
    ++answered;
    return status;
  }

  // A fixed id is handed out again for each job of that printer. The counter behind the generated
  // ids is shared by the printers, so those run JOB-1, JOB-2 across ports.
  std::string newJobId(const FakePrinter& printer) {
    if (!printer.jobId.empty()) return printer.jobId;
    std::lock_guard<std::mutex> lock(mutex);
    return "JOB-" + std::to_string(nextJob++);
  }

  void recordAnswer(int answer) {
    std::lock_guard<std::mutex> lock(mutex);
    progressAnswers.push_back(answer);
  }
};

namespace {

// The result points into the given printer, so it is valid only as long as that object lives and
// its media list is unchanged.
const FakeMedia* findMedia(const FakePrinter& printer, const std::string& id) {
  for (const FakeMedia& media : printer.media) {
    if (media.id == id) return &media;
  }
  return nullptr;
}

// Null output pointers are refused before serve, so such a call is neither recorded nor held and
// uses up no scripted result. Lists handed out are appended to what the caller's container already
// has.
class FakeService : public ICalibInfoMng {
 public:
  FakeService(std::shared_ptr<FakeCalibInfo::State> state, CancelCheck check, void* arg)
      : state_(std::move(state)), check_(check), arg_(arg) {}

  unsigned ExecCalibration(const PrinterPort& port, const std::string& mediaId, const std::string& inputBin,
                           std::string* jobId, const std::string&) override {
    if (!jobId) return kCalibInfoBadArgument;
    return serve(Op::ExecCalibration, port, mediaId, inputBin, [&](const FakePrinter& printer) {
      *jobId = state_->newJobId(printer);
      return kCalibInfoOk;
    });
  }

  unsigned ExecCalibrationS(const PrinterPort& port, const std::string& mediaId, const std::string& inputBin,
                            std::string* jobId, ProgressCallback progress, void* progressArg, unsigned,
                            const std::string&) override {
    if (!jobId) return kCalibInfoBadArgument;
    return serve(Op::ExecCalibrationS, port, mediaId, inputBin, [&](const FakePrinter& printer) {
      *jobId = state_->newJobId(printer);
      // Runs without the mutex, so the callback may use the fake. Without a callback each report
      // counts as answered 0. A non-zero answer is recorded before the loop stops, yet the
      // operation still returns kCalibInfoOk with the job id set.
      for (const auto& [message, status] : printer.progress) {
        const int answer = progress ? progress(message.c_str(), status, progressArg) : 0;
        state_->recordAnswer(answer);
        if (answer != 0) break;
      }
      return kCalibInfoOk;
    });
  }

  unsigned CancelCalibration(const PrinterPort& port, const std::string& jobId, const std::string&) override {
    FakeCall call = callOf(Op::CancelCalibration, port);
    call.jobId = jobId;
    return serve(std::move(call), port, [](const FakePrinter&) { return kCalibInfoOk; });
  }

  unsigned GetCalibrationExecStatus(const PrinterPort& port, const std::string& jobId, unsigned* jobStatus,
                                    const std::string&) override {
    if (!jobStatus) return kCalibInfoBadArgument;
    *jobStatus = kJobUnknown;
    // The output was set to kJobUnknown before this point, so a call that is cancelled, scripted
    // or without a printer leaves that value and not a stale one.
    FakeCall call = callOf(Op::GetCalibrationExecStatus, port);
    call.jobId = jobId;
    return serve(std::move(call), port, [&](const FakePrinter&) {
      *jobStatus = state_->nextStatus(port);
      return kCalibInfoOk;
    });
  }

  unsigned GetMACAddressAndModel(const PrinterPort& port, TextPairs* macAddresses, std::string* model,
                                 const std::string&) override {
    if (!macAddresses || !model) return kCalibInfoBadArgument;
    return serve(callOf(Op::GetMACAddressAndModel, port), port, [&](const FakePrinter& printer) {
      macAddresses->insert(macAddresses->end(), printer.macAddresses.begin(), printer.macAddresses.end());
      *model = printer.model;
      return kCalibInfoOk;
    });
  }

  unsigned GetExecCalibSyncType(const PrinterPort& port, unsigned* syncType, const std::string&) override {
    if (!syncType) return kCalibInfoBadArgument;
    return serve(callOf(Op::GetExecCalibSyncType, port), port, [&](const FakePrinter& printer) {
      *syncType = printer.syncType;
      return kCalibInfoOk;
    });
  }

  unsigned IsSupportedCalibrationExec(const PrinterPort& port, bool* supported, const std::string&) override {
    if (!supported) return kCalibInfoBadArgument;
    return serve(callOf(Op::IsSupportedCalibrationExec, port), port, [&](const FakePrinter& printer) {
      *supported = printer.supported;
      return kCalibInfoOk;
    });
  }

  unsigned GetAdjustCalibration(const PrinterPort& port, uint32_t* value, const std::string&) override {
    if (!value) return kCalibInfoBadArgument;
    return serve(callOf(Op::GetAdjustCalibration, port), port, [&](const FakePrinter& printer) {
      *value = printer.adjust;
      return kCalibInfoOk;
    });
  }

  unsigned GetFeedingInputbinInfo(const PrinterPort& port, std::vector<CInputbinInfo>* inputbins,
                                  const std::string&) override {
    if (!inputbins) return kCalibInfoBadArgument;
    return serve(callOf(Op::GetFeedingInputbinInfo, port), port, [&](const FakePrinter& printer) {
      inputbins->insert(inputbins->end(), printer.feedingInputbins.begin(), printer.feedingInputbins.end());
      return kCalibInfoOk;
    });
  }

  unsigned GetMediaIdAndNameList(const PrinterPort& port, const std::string& temporaryFolder,
                                 const std::string&, TextPairs* media, const std::string&) override {
    if (!media) return kCalibInfoBadArgument;
    FakeCall call = callOf(Op::GetMediaIdAndNameList, port);
    call.temporaryFolder = temporaryFolder;
    return serve(std::move(call), port, [&](const FakePrinter& printer) {
      media->insert(media->end(), printer.mediaList.begin(), printer.mediaList.end());
      return kCalibInfoOk;
    });
  }

  unsigned GetCalibrationInputbin(const PrinterPort& port, const std::string& mediaId,
                                  std::vector<CInputbinInfo>* inputbins, const std::string&) override {
    if (!inputbins) return kCalibInfoBadArgument;
    return serve(Op::GetCalibrationInputbin, port, mediaId, "", [&](const FakePrinter& printer) {
      // An empty list is an error here, while GetFeedingInputbinInfo answers kCalibInfoOk and adds
      // nothing.
      if (printer.calibrationInputbins.empty()) return kCalibInfoPrinterError;
      inputbins->insert(inputbins->end(), printer.calibrationInputbins.begin(),
                        printer.calibrationInputbins.end());
      return kCalibInfoOk;
    });
  }

  unsigned GetOneMediaInfo(const PrinterPort& port, const std::string& temporaryFolder,
                           const std::string& mediaId, std::unique_ptr<IMediaInfo>* media, unsigned flags,
                           const std::string&) override {
    if (!media) return kCalibInfoBadArgument;
    FakeCall call = callOf(Op::GetOneMediaInfo, port);
    call.mediaId = mediaId;
    call.temporaryFolder = temporaryFolder;
    call.flags = flags;
    return serve(std::move(call), port, [&](const FakePrinter& printer) {
      // The pointer leads into serve's local copy of the printer, so the media is copied into the
      // new object before that goes away.
      const FakeMedia* found = findMedia(printer, mediaId);
      if (!found) return kCalibInfoPrinterError;
      *media = std::make_unique<FakeMediaInfo>(*found);
      return kCalibInfoOk;
    });
  }

  unsigned GetAllMediaInfo(const PrinterPort& port, const std::string& temporaryFolder,
                           std::vector<std::unique_ptr<IMediaInfo>>* media, unsigned flags,
                           const std::string&) override {
    if (!media) return kCalibInfoBadArgument;
    FakeCall call = callOf(Op::GetAllMediaInfo, port);
    call.temporaryFolder = temporaryFolder;
    call.flags = flags;
    return serve(std::move(call), port, [&](const FakePrinter& printer) {
      for (const FakeMedia& one : printer.media) media->push_back(std::make_unique<FakeMediaInfo>(one));
      return kCalibInfoOk;
    });
  }

 private:
  FakeCall callOf(Op op, const PrinterPort& port) const {
    FakeCall call;
    call.op = op;
    call.portName = port.portName;
    call.locationId = port.locationId;
    // Records whether the service was created with a check, not whether the check stopped the
    // call.
    call.withCancelCheck = check_ != nullptr;
    return call;
  }
  // Records the call and answers as scripted, or with what `answer` makes of the printer.
  template <class Answer>
  unsigned serve(FakeCall call, const PrinterPort& port, Answer answer) {
    // A copy private to this call: answer works on it without the mutex, and a setPrinter made
    // meanwhile doesn't change it.
    FakePrinter printer;
    unsigned result = 0;
    if (state_->enter(std::move(call), port, check_, arg_, &result, &printer)) return result;
    return answer(printer);
  }
  template <class Answer>
  unsigned serve(Op op, const PrinterPort& port, const std::string& mediaId, const std::string& inputBin,
                 Answer answer) {
    FakeCall call = callOf(op, port);
    call.mediaId = mediaId;
    call.inputBin = inputBin;
    return serve(std::move(call), port, answer);
  }

  std::shared_ptr<FakeCalibInfo::State> state_;
  CancelCheck check_;
  // Kept as a bare pointer and passed to the check on each call, so what it points to must last as
  // long as the service is used.
  void* arg_;
};

class FakeFactory : public ICalibInfoMngFactory {
 public:
  explicit FakeFactory(std::shared_ptr<FakeCalibInfo::State> state) : state_(std::move(state)) {}
  std::unique_ptr<ICalibInfoMng> create(CancelCheck check, void* arg) const override {
    return std::make_unique<FakeService>(state_, check, arg);
  }

 private:
  std::shared_ptr<FakeCalibInfo::State> state_;
};

}  // namespace

FakeCalibInfo::FakeCalibInfo() : state_(std::make_shared<State>()) {}

FakeCalibInfo::~FakeCalibInfo() {
  // Lets every held caller go, so no thread waits on a fake that is gone.
  std::lock_guard<std::mutex> lock(state_->mutex);
  // The guard unlocks at the end of this body, before state_ itself is destroyed.
  state_->held.clear();
  state_->changed.notify_all();
}

std::shared_ptr<const ICalibInfoMngFactory> FakeCalibInfo::factory() const {
  return std::make_shared<FakeFactory>(state_);
}

// Replaces the whole printer and starts its status list from the beginning again.
void FakeCalibInfo::setPrinter(const std::string& portName, FakePrinter printer, uint32_t locationId) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->printers[{portName, locationId}] = std::move(printer);
  state_->statusAnswered[{portName, locationId}] = 0;
}

void FakeCalibInfo::setJobStatuses(const std::string& portName, std::vector<unsigned> statuses,
                                   uint32_t locationId) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  // Creates a default printer if there was none for this key, so later calls for it reach a
  // printer and no longer answer kCalibInfoCommunication.
  state_->printers[{portName, locationId}].jobStatuses = std::move(statuses);
  state_->statusAnswered[{portName, locationId}] = 0;
}

void FakeCalibInfo::failNext(Op op, std::vector<unsigned> results, const std::string& portName) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  // Results are added behind those still waiting. Even a success code ends the call early, without
  // the outputs being filled from the printer.
  for (unsigned result : results) state_->scripted[op].emplace_back(portName, result);
}

void FakeCalibInfo::hold(Op op) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  // A set, so holding an operation twice still takes just one release. The hold covers the
  // operation on each port.
  state_->held.insert(op);
}

void FakeCalibInfo::release(Op op) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->held.erase(op);
  state_->changed.notify_all();
}

// Counts from the creation of the fake, not from the last wait: after two calls have been seen,
// waiting for the next one takes n = 3.
bool FakeCalibInfo::waitForCalls(Op op, size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(state_->mutex);
  return state_->changed.wait_for(lock, timeout, [&] {
    return static_cast<size_t>(std::count_if(state_->calls.begin(), state_->calls.end(),
                                             [&](const FakeCall& call) { return call.op == op; })) >= n;
  });
}

std::vector<FakeCall> FakeCalibInfo::calls() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  // Returns a copy made under the mutex, so a test can walk through it while other threads go on
  // calling.
  return state_->calls;
}

size_t FakeCalibInfo::count(Op op) const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return static_cast<size_t>(std::count_if(state_->calls.begin(), state_->calls.end(),
                                           [&](const FakeCall& call) { return call.op == op; }));
}

std::vector<int> FakeCalibInfo::progressAnswers() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->progressAnswers;
}

}  // namespace velmora::calibinfomng::test
