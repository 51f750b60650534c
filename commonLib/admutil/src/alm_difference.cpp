/*
 * Collapses everything recorded for a tag into one operation, so that a later merge into the count
 * file replays a single step per tag. RecordOperation takes a named lock and leaves the decision
 * to recordLocked, which stores the first operation, passes a compatible one to Update, or refuses
 * the sequence. Apply then replays the map onto a store, and ListTags reports which tags are
 * involved; neither takes the lock.
 */
#include "alm_difference.h"

#include <limits>

#include "admbase/admbase.h"
#include "logsink/logsink.h"
#include "operation_acceptable.h"

namespace velmora::admutil {
namespace {

constexpr unsigned kRecordLockTimeoutMs = 100;
constexpr size_t kPathSize = 1024;

// Compares with the maximum less b because a + b would already have wrapped: for a = max - 1 and b
// = 2 the result stays at max.
uint64_t addSaturating64(uint64_t a, uint64_t b) {
  return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

void replaceWith(AlmOperation* recorded, const AlmOperation& operation, int32_t type) {
  recorded->type = type;
  recorded->value = operation.value;
  recorded->count = operation.count;
  recorded->mcount = operation.mcount;
  recorded->option = operation.option;
}

}  // namespace

int CAlmDifference::Update(AlmOperation* recorded, const AlmOperation& operation) {
  if (!recorded) {
    COMLOG_E(0, "invalid parameter.");
    return -1;
  }
  switch (operation.type) {
    // Counts add up, so three single count-ups become one of 3, while the ceiling and option come
    // from the newest operation.
    case kAlmCountUp:
      recorded->count = addSaturating64(recorded->count, operation.count);
      recorded->mcount = operation.mcount;
      recorded->option = operation.option;
      // A count-up merged into a clear turns the entry into a count-up (the clear is dropped).
      recorded->type = kAlmCountUp;
      return 0;
    case kAlmSetCount:
      // With the if-larger option a recorded 5 survives a new 3 but gives way to a 9; without
      // options the newest count replaces it.
      if (operation.option & kAlmOptionIfLarger) {
        if (operation.count > recorded->count) replaceWith(recorded, operation, kAlmSetCount);
      } else if (operation.option == 0) {
        replaceWith(recorded, operation, kAlmSetCount);
      }
      return 0;
    case kAlmSetText: replaceWith(recorded, operation, kAlmSetText); return 0;
    // The whole entry is reset so that no earlier text or count leaks into an operation merged
    // after the clear.
    case kAlmClearText:
      *recorded = AlmOperation{};
      recorded->type = kAlmClearText;
      return 0;
    default: COMLOG_E(0, "Update received unknown operation %d.", operation.type); return -1;
  }
}

int CAlmDifference::RecordOperation(const char* tag, const AlmOperation& operation) {
  char lockPath[kPathSize] = {};
  void* lock = nullptr;
  // Starts as a failure code, so a lock name that cannot be formed ends in the same error path as
  // a lock not obtained.
  int lockResult = 2;
  if (admbase::create_standard_mutex_name("admutil_almdiff_update", lockPath, sizeof lockPath))
    lockResult = admbase::multi_thread_lock(lockPath, &lock, kRecordLockTimeoutMs);
  if (lockResult != 0) {
    COMLOG_E(static_cast<unsigned>(lockResult), "failed to get lock in RecordOperation().");
    return -1;
  }
  int result = -1;
  // Storing may throw when memory runs out; catching it here ensures that the unlock below still
  // runs.
  try {
    result = recordLocked(tag, operation);
  } catch (...) {
    COMLOG_E(7, "memory allocation error.");
    result = -1;
  }
  if (!admbase::multi_thread_unlock(lock))
    COMLOG_E(0, "failed to get unlock in RecordOperation(). (ignored)");
  return result;
}

int CAlmDifference::recordLocked(const char* tag, const AlmOperation& operation) {
  auto found = operations_.find(tag);
  if (found == operations_.end()) {
    if (operation.type == kAlmNone) {
      COMLOG_E(0, "RecordOperation received indeterminate operation.");
      return -1;
    }
    operations_.emplace(tag, operation);
    return 0;
  }
  const int32_t recordedType = found->second.type;
  const int32_t newType = operation.type;
  // A clear may follow anything, anything may follow a clear, and otherwise the type must repeat.
  // A set-count after a count-up is therefore refused with -2, and the recorded entry stays as it
  // was.
  if (newType == kAlmClearText || newType == recordedType || recordedType == kAlmClearText)
    return Update(&found->second, operation);
  COMLOG_E(0, "RecordOperation received illetgal operation sequence %d -> %d.", recordedType, newType);
  return -2;
}

int CAlmDifference::Apply(IOperationAcceptable* store) const {
  if (!store) {
    COMLOG_E(0, "invalid parameter.");
    return -1;
  }
  int failures = 0;
  for (const auto& [tag, operation] : operations_) {
    if (!store->DoOperation(tag.c_str(), operation)) {
      COMLOG_E(0, "DoOperation failed for [%s].", tag.c_str());
      ++failures;
    }
  }
  // One failure among three gives 1, three among three give -1. The empty check keeps a difference
  // without operations at 0, as zero failures would otherwise equal zero operations.
  if (!operations_.empty() && failures == static_cast<int>(operations_.size())) return -1;
  return failures;
}

// Adds to the caller's sets without clearing them. A tag declared as one kind but recorded as the
// other ends up in both.
void CAlmDifference::ListTags(std::set<std::string>& countTags, std::set<std::string>& textTags) const {
  countTags.insert(meta_.countKeys.begin(), meta_.countKeys.end());
  textTags.insert(meta_.stringKeys.begin(), meta_.stringKeys.end());
  for (const auto& [tag, operation] : operations_) {
    if (operation.type == kAlmCountUp || operation.type == kAlmSetCount) countTags.insert(tag);
    if (operation.type == kAlmSetText || operation.type == kAlmClearText) textTags.insert(tag);
  }
}

}  // namespace velmora::admutil
