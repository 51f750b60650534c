/*
 * Collects job ids and job details from a parsed answer that lists queued jobs and completed jobs
 * under separate elements. One entry point joins the distinct ids of both kinds into a
 * comma-separated string. The other, fetchJobDetail, handles one kind per call and merges it into
 * the caller's records by id, so calling it for both kinds with the same vector gives one record
 * per job. Tables of element names and field offsets drive the copying for queued jobs, and text
 * that does not fit its field is an error, not cut short.
 */
#include "job_detail_filter.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <unordered_map>

namespace {

constexpr const char* QUEUED_JOB = "qolt:jobinfo";
constexpr const char* COMPLETED_JOB = "qolt:jobcompletion_info";

bool copyJobId(const char* jobId, tagPPJOB_DETAIL* record) {
  // The length must be below the field size to leave room for the terminating zero, which the copy
  // of length + 1 bytes includes. A field of 32 bytes would thus take 31 characters and refuse 32.
  const size_t length = std::strlen(jobId);
  if (length >= sizeof(record->jobId)) {
    COMLOG_E(1, "failed to copy string.");
    return false;
  }
  std::memcpy(record->jobId, jobId, length + 1);
  return true;
}

std::string lowerCase(const char* text) {
  std::string lower(text);
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char can hold for bytes above 127.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Offset and size let one loop fill many fields of the record and bound each copy by the space
// that field really has.
struct TextField {
  const char* element;
  size_t offset;
  size_t size;
};

// sizeof must see a char array inside the record. With a pointer member it would yield the
// pointer's size and the bound would be wrong.
#define PP_TEXT_FIELD(element, field) \
  TextField { element, offsetof(tagPPJOB_DETAIL, field), sizeof(tagPPJOB_DETAIL::field) }

// Text fields read from the job's element, in record order (state and reason come from its
// "qolt:jobprogress_detail" and are read apart).
const TextField kJobTexts[] = {
    PP_TEXT_FIELD("qolt:jobname", jobName),
    PP_TEXT_FIELD("qolt:username", userName),
    PP_TEXT_FIELD("qolt:computername", computerName),
    PP_TEXT_FIELD("qolt:job_description", jobDescription),
    PP_TEXT_FIELD("qolt:inputbin", inputbin),
    PP_TEXT_FIELD("qolt:papertype", papertype),
    PP_TEXT_FIELD("qolt:custom_papertype", customPapertype),
    PP_TEXT_FIELD("qolt:hostselected_paper_type", hostselectedPaperType),
    PP_TEXT_FIELD("qolt:papersize", papersize),
    PP_TEXT_FIELD("qolt:paper_orient", paperOrient),
    PP_TEXT_FIELD("qolt:printquality", jobPrintQuality),
    PP_TEXT_FIELD("qolt:print_purpose", jobPrintPurpose),
    PP_TEXT_FIELD("qolt:jobprogress", jobProgress),
};
// These are looked up under the job's "qolt:jobprogress_detail" node, not under the job itself.
const TextField kProgressTexts[] = {
    PP_TEXT_FIELD("qolt:state", state),
    PP_TEXT_FIELD("qolt:reason", reason),
};
const TextField kLateJobTexts[] = {
    PP_TEXT_FIELD("qolt:sheet_status", sheetStatus),
    PP_TEXT_FIELD("qolt:print_start_datetime", printStartDatetime),
    PP_TEXT_FIELD("qolt:inputbin_logical_name", inputbinLogicalName),
};

#undef PP_TEXT_FIELD

// No size is kept because each target receives exactly four bytes, so a field listed in the table
// must be a 32-bit number.
struct NumberField {
  const char* element;
  size_t offset;
};

const NumberField kJobNumbers[] = {
    {"qolt:impression_num", offsetof(tagPPJOB_DETAIL, impressionNum)},
    {"qolt:jobcopies", offsetof(tagPPJOB_DETAIL, jobCopies)},
    {"qolt:job_datasize", offsetof(tagPPJOB_DETAIL, jobDataSize)},
    {"qolt:papersize_custom_width", offsetof(tagPPJOB_DETAIL, papersizeCustomWidth)},
    {"qolt:papersize_custom_height", offsetof(tagPPJOB_DETAIL, papersizeCustomHeight)},
    {"qolt:complete_impression", offsetof(tagPPJOB_DETAIL, completeImpression)},
    {"qolt:estimate_time_page", offsetof(tagPPJOB_DETAIL, estimateTimePage)},
};

}  // namespace

// The set removes duplicates and sorts by bytes, not by number: the ids "7", "12" and "7" come out
// as "12,7". Ids that differ just in case stay separate. With no jobs the result is an empty
// string and still 0.
unsigned CJobDetailFilter::get(std::string* ids) const {
  if (!ids) {
    COMLOG_E(6, "Invalid Parameter.");
    return 6;
  }
  std::set<std::string> unique;  // byte order
  for (const char* name : {QUEUED_JOB, COMPLETED_JOB}) {
    for (const tagXmlElemKeyValue* job : CPicottMng::GetXmlElemKeyValueList(getResponse(0), name)) {
      if (const char* id = CPipicoKeyValueParser::GetOwnAttribute(job, "jobID")) unique.insert(id);
    }
  }
  ids->clear();
  for (const std::string& id : unique) {
    if (!ids->empty()) ids->push_back(',');
    ids->append(id);
  }
  return 0;
}

// False means bad arguments or text too long for the buffer. A missing node or an empty value
// returns true and leaves the buffer untouched, so whatever the record held before stays there.
bool CJobDetailFilter::nodeValueOf(const tagXmlElemKeyValue* node, const char* name, char* buffer,
                                   unsigned long size) const {
  if (!node || !name || !buffer || size == 0) {
    COMLOG_E(6, "Invalid Parameter.");
    return false;
  }
  const tagXmlElemKeyValue* found = nullptr;
  if (findNode(node, &found, name, nullptr, nullptr) != PP_NODE_FOUND || !found || !found->pValue)
    return true;
  const size_t length = std::strlen(found->pValue);
  if (length == 0) return true;
  if (length >= size) {
    COMLOG_E(1, "failed to copy string.");
    return false;
  }
  std::memcpy(buffer, found->pValue, length + 1);
  return true;
}

// Fills the record in steps: id, texts, progress texts, late texts, numbers. The first failure
// returns at once and leaves the fields already copied in place, so after a non-zero result the
// record may be half updated.
unsigned CJobDetailFilter::updateQueuedJobDetail(const tagXmlElemKeyValue* element, const char* jobId,
                                                 tagPPJOB_DETAIL* record) const {
  if (!element || !jobId || !record) {
    COMLOG_E(6, "Invalid Parameter.");
    return 6;
  }
  if (!copyJobId(jobId, record)) return 1;
  const tagXmlElemKeyValue* progressDetail = nullptr;
  if (findNode(element, &progressDetail, "qolt:jobprogress_detail", nullptr, nullptr) != PP_NODE_FOUND) {
    // A job without progress detail is normal: the state and reason fields are then skipped and
    // keep their earlier content.
    progressDetail = nullptr;
  }
  char* base = reinterpret_cast<char*>(record);
  // The base is a char pointer so that the table's byte offsets can be added to it directly.
  auto readTexts = [&](const tagXmlElemKeyValue* node, const TextField* fields, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      if (!nodeValueOf(node, fields[i].element, base + fields[i].offset, fields[i].size)) {
        COMLOG_E(1, "nodeValueOf() failed. [%s]", fields[i].element);
        return false;
      }
    }
    return true;
  };
  if (!readTexts(element, kJobTexts, std::size(kJobTexts))) return 1;
  if (progressDetail && !readTexts(progressDetail, kProgressTexts, std::size(kProgressTexts))) return 1;
  if (!readTexts(element, kLateJobTexts, std::size(kLateJobTexts))) return 1;

  for (const NumberField& field : kJobNumbers) {
    uint32_t value = 0;
    const unsigned kv =
        CPicottMng::setNumericalNodeValue(field.element, element, &value, PIPICO_NUM_UINT32, false, false);
    if (kv != 0) {
      COMLOG_E(8, "setNumericalNodeValue() failed. [%s]", field.element);
      return pipico::errorCodeConvertPipico2Pips(kv);
    }
    // Copying bytes works whatever the alignment of the field, which a store through a uint32_t
    // pointer would not guarantee.
    std::memcpy(base + field.offset, &value, sizeof(value));
  }
  return 0;
}

// Writes just the id and jobProgress, which takes the completion status. When the record was
// filled by an earlier queued pass, its other fields survive and the completion status replaces
// the queued progress text.
unsigned CJobDetailFilter::updateCompletedJobDetail(const tagXmlElemKeyValue* element, const char* jobId,
                                                    tagPPJOB_DETAIL* record) const {
  if (!element || !jobId || !record) {
    COMLOG_E(6, "Invalid Parameter.");
    return 6;
  }
  if (!copyJobId(jobId, record)) return 1;
  if (!nodeValueOf(element, "qolt:jobcompletion_status", record->jobProgress, sizeof(record->jobProgress))) {
    COMLOG_E(1, "nodeValueOf() failed. [%s]", "qolt:jobcompletion_status");
    return 1;
  }
  return 0;
}

// Each job either updates the record with the same id, ignoring case, or adds a new one. If
// records holds "Job7" at index 0 and the answer has "JOB7", index 0 is updated and its id becomes
// "JOB7". A failing job ends the call, but records merged before it, and the failing one itself,
// remain in the vector.
unsigned CJobDetailFilter::fetchJobDetail(std::vector<tagPPJOB_DETAIL>* records, bool queued) const {
  if (!records) {
    COMLOG_E(6, "Invalid Parameter.");
    return 6;
  }
  // Index of the collected records by lower-case id, so long job lists stay linear.
  std::unordered_map<std::string, size_t> byId;
  // emplace keeps the first entry, so if the caller's vector holds an id twice, the earlier record
  // is the one updated.
  for (size_t i = 0; i < records->size(); ++i) byId.emplace(lowerCase((*records)[i].jobId), i);

  for (const tagXmlElemKeyValue* job :
       CPicottMng::GetXmlElemKeyValueList(getResponse(0), queued ? QUEUED_JOB : COMPLETED_JOB)) {
    const char* id = CPipicoKeyValueParser::GetOwnAttribute(job, "jobID");
    if (!id) continue;
    // The size before the push is the index the new record will get: with two records present, a
    // new id maps to 2 and the push puts it there. For a known id, emplace changes nothing and
    // returns the stored index.
    auto [it, added] = byId.emplace(lowerCase(id), records->size());
    if (added) records->push_back(tagPPJOB_DETAIL{});
    // The map holds indexes because push_back may move the records. For the same reason this
    // pointer is taken after the push and used in this round alone.
    tagPPJOB_DETAIL* record = &(*records)[it->second];
    const unsigned r =
        queued ? updateQueuedJobDetail(job, id, record) : updateCompletedJobDetail(job, id, record);
    if (r != 0) return r;
  }
  return 0;
}
