/*
 * Merges recorded operations into a count file through either of two stores, in the same order:
 * initialise with the handle's description, read the existing file, apply the operations to what
 * was read, write the counts, then write the application information. The first failing step ends
 * the sequence with -1, so operations are not applied to a file that could not be read. Success is
 * 0.
 */
#include "alm_update.h"

#include "alm_data_set.h"
#include "logsink/logsink.h"
#include "pcinfo_manager.h"

namespace velmora::admutil {

int UpdateAlmFile(const CAlmDifference& difference, CPCInfoManager& manager) {
  const alm_meta_info& meta = difference.GetMetaInfo();
  std::set<std::string> countTags;
  std::set<std::string> textTags;
  difference.ListTags(countTags, textTags);
  if (!manager.Init(meta.countFileName, meta.appName, meta.version ? meta.version->c_str() : nullptr,
                    countTags, textTags)) {
    COMLOG_I(0, "failed to initialize ALM-processor.");
    return -1;
  }
  if (!manager.ReadCountFile()) {
    COMLOG_E(0, "failed to read ALM count file.");
    return -1;
  }
  if (difference.Apply(&manager) < 0) return -1;
  if (!manager.WriteCountFile()) {
    COMLOG_E(0, "failed to write ALM count file (ALM value).");
    return -1;
  }
  if (!manager.WriteAppInfo()) {
    COMLOG_E(0, "failed to write ALM count file (application info).");
    return -1;
  }
  return 0;
}

int UpdateAlmFile(const CAlmDifference& difference, CAlmProcessor& processor) {
  CAlmDataSet* dataSet = processor.Init(difference.GetMetaInfo());
  if (!dataSet) {
    COMLOG_I(0, "failed to initialize ALM-processor.");
    return -1;
  }
  int result = 0;
  if (!processor.ReadCountFile(dataSet)) {
    COMLOG_E(0, "failed to read ALM count file.");
    result = -1;
  } else if (difference.Apply(dataSet) < 0) {
    result = -1;
  } else if (!processor.WriteCountFile(dataSet)) {
    COMLOG_E(0, "failed to write ALM count file (ALM value).");
    result = -1;
  } else if (!processor.WriteAlmFile(dataSet)) {
    COMLOG_E(0, "failed to write ALM count file (application info).");
    result = -1;
  }
  // Failures after a successful Init set result instead of returning, so that the data set reaches
  // Term on each of these paths.
  processor.Term(dataSet);
  return result;
}

}  // namespace velmora::admutil
