#pragma once
// The usage-count handle: the operations one process recorded, kept as a difference that
// ALM_Terminate merges into the count file in one step.

#include <map>
#include <set>
#include <string>

#include "alm_operation.h"

namespace velmora::admutil {

class IOperationAcceptable;

class CAlmDifference {
 public:
  // 0 recorded or merged, -1 failure, -2 refused operation order.
  int RecordOperation(const char* tag, const AlmOperation& operation);

  // Applies every recorded operation in tag order; the number of failures, or -1 when all of
  // them failed (or store is null).
  int Apply(IOperationAcceptable* store) const;

  size_t GetCount() const { return operations_.size(); }

  void SetMetaInfo(alm_meta_info info) { meta_ = std::move(info); }
  const alm_meta_info& GetMetaInfo() const { return meta_; }

  // Declared keys plus recorded tags, split into count tags (types 1, 2) and text tags (3, 4).
  void ListTags(std::set<std::string>& countTags, std::set<std::string>& textTags) const;

  // Merges a new operation into a recorded one; 0 or -1.
  static int Update(AlmOperation* recorded, const AlmOperation& operation);

  const std::map<std::string, AlmOperation>& operations() const { return operations_; }

 private:
  int recordLocked(const char* tag, const AlmOperation& operation);

  std::map<std::string, AlmOperation> operations_;
  alm_meta_info meta_;
};

}  // namespace velmora::admutil
