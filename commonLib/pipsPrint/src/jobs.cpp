// Queued job ids (GetJobIDList) and job details (GetStatus asking for the jobs by id). Both fall
// back to a plain GetStatus when the printer is busy (result 2).

#include "jobs.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <new>
#include <unordered_map>

#include "job_detail_filter.h"
#include "job_id_list_filter.h"
#include "local_api.h"

namespace {

constexpr unsigned kBusy = 2;
constexpr uint32_t kModeNoPrintStatusExemption = 0x40;

// std::tolower is undefined for negative values other than EOF, hence the cast to unsigned char
// first.
std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The caller's id of slot i as a bounded text (a slot without NUL is cut at 31 characters).
std::string slotText(const char (*ids)[32], size_t i) { return std::string(ids[i], strnlen(ids[i], 32)); }

}  // namespace

// Splits the list at ',' and looks up each wanted id in it. Wanted ids "A1" and "B2" give 1 for
// "A1,B2,C3" but 0 for "A1,C3". Bad arguments also give 0, so they read as not complete.
unsigned expectedJobDetailRespCallback(const char* ids, unsigned int /*code*/, void* context) {
  const auto* expectation = static_cast<const JobDetailExpectation*>(context);
  if (!ids || !expectation || !expectation->ids) {
    COMLOG_E(6, "Invalid Parameter.");
    return 0;
  }
  std::vector<std::string> listed;
  admbase::split(ids, ',', listed);
  for (uint64_t i = 0; i < expectation->count; ++i) {
    const std::string wanted = slotText(expectation->ids, i);
    if (std::find(listed.begin(), listed.end(), wanted) == listed.end()) return 0;
  }
  return 1;
}

// Asks with GetJobIDList and, when that comes back busy, takes the ids from a GetStatus answer
// instead. If the fallback fails too, its result replaces the 2 and is what the caller gets.
unsigned int localPPGetQueuedJobId(const tagPipsConfig* config, char (*ids)[32], unsigned long* count) {
  if (!ids || !config || !count || *count == 0) {
    COMLOG_E(6, "Invalid Parameter.");
    return 6;
  }
  CJobIdListFilter listFilter;
  unsigned result = velmora::pipsprint::runSimpleRequest(config, QOLTOP_GET_JOBID_LIST, &listFilter,
                                                         "failed to generate sequence.");
  if (result == kBusy) {
    CJobIdListFilter statusFilter;
    result = doCommunication(config, QOLTOP_GET_STATUS, &statusFilter);
    if (result == 0) return statusFilter.get(ids, count);
  }
  if (result != 0) {
    COMLOG_E(result, "startAll() failed.");
    return result;
  }
  return listFilter.get(ids, count);
}

namespace {

// Adds one "qolt:jobinfo" / "qolt:jobcompletion_info" per id.
bool addJobQueries(CSimpleRequest* request, const char (*ids)[32], unsigned long count, unsigned int kinds) {
  // Elements are added id by id, so two ids with both kinds asked for give four elements: queued
  // and completed for the first id, then the same for the second.
  for (unsigned long i = 0; i < count; ++i) {
    const std::string id = slotText(ids, i);
    for (const auto& [kind, element] : {std::pair{PP_JOB_DETAIL_QUEUED, "qolt:jobinfo"},
                                        std::pair{PP_JOB_DETAIL_COMPLETED, "qolt:jobcompletion_info"}}) {
      if (!(kinds & kind)) continue;
      node_t node(element, "");
      node.addAttr("jobID", id.c_str());
      // The element name repeats from id to id, so the variant that accepts equal keys is needed.
      if (!request->addParamAllowSameKey(node)) {
        COMLOG_E(1, "addParamAllowSameKey failed. (key=%s, %s=%s)", element, "jobID", id.c_str());
        return false;
      }
    }
  }
  return true;
}

// Both passes fill the same vector, queued first, so the completed pass can update a record that
// the queued pass added.
unsigned collectJobDetails(const CJobDetailFilter& filter, unsigned int kinds,
                           std::vector<tagPPJOB_DETAIL>* records) {
  if (kinds & PP_JOB_DETAIL_QUEUED) {
    const unsigned r = filter.fetchJobDetail(records, true);
    if (r != 0) {
      COMLOG_E(r, "fetchQueuedJobDetail() failed.");
      return r;
    }
  }
  if (kinds & PP_JOB_DETAIL_COMPLETED) {
    const unsigned r = filter.fetchJobDetail(records, false);
    if (r != 0) {
      COMLOG_E(r, "fetchCompletedJobDetail() failed.");
      return r;
    }
  }
  return 0;
}

}  // namespace

// Asks for the listed jobs in one GetStatus request and returns the records in the order of the
// caller's ids. On entry *count is the number of ids, and details must have room for as many
// records. On success it becomes the number of records copied; failures leave it unchanged.
unsigned int localPPGetJobDetail(const tagPipsConfig* config, unsigned long* count, const char (*ids)[32],
                                 tagPPJOB_DETAIL* details, unsigned int kinds) {
  if (!details || !ids || !count || !config || !(kinds & (PP_JOB_DETAIL_QUEUED | PP_JOB_DETAIL_COMPLETED)) ||
      *count == 0) {
    COMLOG_E(6, "Invalid Parameter.");
    return 6;
  }
  const unsigned long wanted = *count;
  std::unique_ptr<CSequence> sequence(CSequenceGenerator::generate(QOLTOP_GET_STATUS, nullptr, false));
  if (!sequence) {
    COMLOG_E(1, "failed to generate sequence.");
    return 1;
  }
  // Holds a pointer to the caller's ids, not a copy; both the ids and this local must stay valid
  // until startAll() returns.
  JobDetailExpectation expectation{ids, wanted};
  tagPIPS_PROGRESS_CALLBACK_INFO expected{expectedJobDetailRespCallback, &expectation, 100};
  CJobDetailFilter expectedFilter;
  sequence->setStartExpRespCallback(&expected, &expectedFilter);
  sequence->setMode(sequence->getMode() | kModeNoPrintStatusExemption);

  CSimpleRequest request(PP_SERVICE, QOLTOP_GET_STATUS, sequence->getJobDescription(), QOLTSEQ_STEP_START);
  if (!addJobQueries(&request, ids, wanted, kinds)) return 1;

  CJobDetailFilter answerFilter;
  CJobDetailFilter statusFilter;
  const CJobDetailFilter* source = &answerFilter;
  unsigned result = sequence->startAll(&request, config, &answerFilter);
  // The first sequence is released before doCommunication() generates another one.
  sequence.reset();
  if (result == kBusy) {
    result = doCommunication(config, QOLTOP_GET_STATUS, &statusFilter);
    source = &statusFilter;
  }
  if (result != 0) {
    COMLOG_E(result, "startAll() failed.");
    return result;
  }

  std::vector<tagPPJOB_DETAIL> records;
  result = collectJobDetails(*source, kinds, &records);
  if (result != 0) return result;

  // First record of each id, ignoring case.
  std::unordered_map<std::string, size_t> byId;
  // emplace() leaves an existing key alone, so the lowest index wins.
  for (size_t i = 0; i < records.size(); ++i) byId.emplace(lowerCase(records[i].jobId), i);
  unsigned long copied = 0;
  // With ids J1, J2, J3 and no record for J2, details[0] gets J1, details[1] gets J3 and *count
  // becomes 2. An id given twice is copied twice; copied cannot pass wanted.
  for (unsigned long i = 0; i < wanted; ++i) {
    const auto it = byId.find(lowerCase(slotText(ids, i)));
    if (it != byId.end()) std::memcpy(&details[copied++], &records[it->second], sizeof(tagPPJOB_DETAIL));
  }
  *count = copied;
  return 0;
}
