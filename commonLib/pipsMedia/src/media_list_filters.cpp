// The media filters that return lists: calibration information, the media information table and
// the supported data formats, with the releases of their records.

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "admbase/admbase.h"
#include "exchange_api.h"
#include "media_filters.h"
#include "media_request.h"
#include "picott/pipico_parser.h"
#include "text_copy.h"

using velmora::pipsmedia::firstElement;
using velmora::pipsmedia::newTextCopy;
using velmora::pipsmedia::nodeText;

namespace {

// A value read for one entry: logged when found; a missing one counts as the empty text.
struct EntryValue {
  // Null means the element or attribute was not there, which is kept apart from a text that is
  // present but empty: logValue tests for null, while orEmpty hides the difference from the
  // copies. The text is only borrowed; nothing here frees it.
  const char* text = nullptr;
  const char* orEmpty() const { return text ? text : ""; }
};

EntryValue readChild(const tagXmlElemKeyValue* element, const char* name) {
  const tagXmlElemKeyValue* child = firstElement(element, name);
  return {child ? nodeText(child) : nullptr};
}

// A found value is logged even when it is empty; a missing one is logged only if the caller counts
// that as an error. Logging never stops the filling: the entry goes on with the empty text.
void logValue(unsigned index, const char* name, const EntryValue& value, bool missingIsError) {
  if (value.text)
    COMLOG_D(0, "(%u)%s = %s", index, name, value.text);
  else if (missingIsError)
    COMLOG_E(PIPS_ERR_NOT_FOUND, "(%u)%s = %s", index, name, "not found");
}

// A new[] copy (the empty text for a missing value); null when memory ran out.
char* copyOf(const EntryValue& value) { return newTextCopy(value.orEmpty()); }

// Expects a zeroed entry. On a non-zero return the members not reached are still null, and those
// already copied stay in the entry for the caller to release; nothing is freed here.
int fillCalibrationEntry(unsigned index, const tagXmlElemKeyValue* element, calibrationInfo& entry) {
  const EntryValue datetime = readChild(element, "qolt:latest_datetime");
  const EntryValue level = readChild(element, "qolt:level");
  const char* typeText = CPipicoKeyValueParser::GetOwnAttribute(element, "type");
  // The case of the letters is ignored, so "Common" matches too. A missing type is logged but not
  // refused: it leaves common false, and the entry gets type 1 like one with any other type text.
  const bool common = typeText && strcasecmp(typeText, "common") == 0;
  logValue(index, "qolt:latest_datetime", datetime, true);
  logValue(index, "qolt:level", level, true);
  logValue(index, "type", {typeText}, true);
  // Only the values belonging to the entry's kind are read below. The others keep a null text and
  // are stored as empty strings, so after success none of the four text members is null.
  EntryValue executed, applied, custom;
  if (common) {
    executed = readChild(element, "qolt:executed_media");
    logValue(index, "qolt:executed_media", executed, true);
  } else {
    applied = readChild(element, "qolt:applied_media");
    custom = {CPipicoKeyValueParser::GetOwnAttribute(element, "custom_papertype")};
    logValue(index, "qolt:applied_media", applied, true);
    logValue(index, "custom_papertype", custom, true);
  }
  entry.type = common ? 0 : 1;
  if (!(entry.latest_datetime = copyOf(datetime))) return PIPS_ERR_NO_MEMORY;
  // A missing or empty level leaves the zero of the fresh array in place. Any other text has to
  // convert, and one that does not makes the whole list fail. level.text cannot be null inside
  // this branch, because orEmpty gave a non-empty text.
  if (*level.orEmpty()) {
    uint32_t number = 0;
    if (!admbase::string10_to_uint32(level.text, &number)) return PIPS_ERR_INVALID_RESPONSE;
    entry.level = number;
  }
  if (!(entry.executed_media = copyOf(executed)) || !(entry.applied_media = copyOf(applied)) ||
      !(entry.custom_papertype = copyOf(custom))) {
    return PIPS_ERR_NO_MEMORY;
  }
  return 0;
}

// No value is required here: false means only that a copy ran out of memory. The rank stays a
// text, unlike the calibration level, which is converted to a number.
bool fillMediaEntry(unsigned index, const tagXmlElemKeyValue* element, capmediainfo& entry) {
  const EntryValue papertype{CPipicoKeyValueParser::GetOwnAttribute(element, "papertype")};
  const EntryValue custom{CPipicoKeyValueParser::GetOwnAttribute(element, "custom_papertype")};
  const EntryValue support = readChild(element, "qolt:calibration_support");
  const EntryValue target = readChild(element, "qolt:target_datetime");
  const EntryValue rank = readChild(element, "qolt:ink_rank");
  logValue(index, "papertype", papertype, false);
  logValue(index, "custom_papertype", custom, false);
  logValue(index, "qolt:calibration_support", support, false);
  logValue(index, "qolt:target_datetime", target, false);
  logValue(index, "qolt:ink_rank", rank, false);
  // The chain stops at the first copy that fails. Earlier copies already hang on the entry and
  // later members are still null, so the caller can release the entry as it is.
  return (entry.papertype = copyOf(papertype)) && (entry.custom_papertype = copyOf(custom)) &&
         (entry.calibration_support = copyOf(support)) && (entry.target_datetime = copyOf(target)) &&
         (entry.ink_rank = copyOf(rank));
}

// Name and values come from strdup and calloc, so they go back through free, not through the
// delete[] used for the other two record types.
void freeFormatEntry(tagOPERATION_FORMAT_CAP& entry) {
  free(entry.name);
  entry.name = nullptr;
  char** values = entry.values;
  if (values) {
    // count may be larger than the number of texts really copied, as GetSeparatedValue sets it
    // first. The slots that were not reached are null from calloc, and free ignores null.
    for (uint32_t i = 0; i < entry.count; ++i) free(values[i]);
    free(values);
  }
  entry.values = nullptr;
}

}  // namespace

// Both outputs are written only after every entry was filled, so a failure leaves the caller's
// variables as they were. On success the array belongs to the caller until
// localReleaseCalibrationInfo.
int CMediaCalibrationInfoFilter::get(calibrationInfo** info, unsigned long* count) const {
  if (!info || !count) return PIPS_ERR_GENERAL;
  std::vector<const tagXmlElemKeyValue*> elements;
  if (getNodeSet("qolt:calibration_info", elements) != QOLT_NODE_FOUND) return PIPS_ERR_NOT_FOUND;
  // The trailing () zeroes every record. Both the filling and the release after a failure depend
  // on it: without it, delete[] would run on indeterminate pointers.
  auto* array = new (std::nothrow) calibrationInfo[elements.size()]();
  if (!array) return PIPS_ERR_NO_MEMORY;
  for (size_t i = 0; i < elements.size(); ++i) {
    if (const int code = fillCalibrationEntry(static_cast<unsigned>(i), elements[i], array[i]); code != 0) {
      // The full element count is passed, not i. With three elements and a failure at index 1,
      // entry 0 is complete, entry 1 partly filled and entry 2 all null, and delete[] accepts each
      // of them.
      localReleaseCalibrationInfo(array, static_cast<uint32_t>(elements.size()));
      return code;
    }
  }
  *info = array;
  *count = elements.size();
  return 0;
}

// count must be the one that get returned with this array: a smaller one leaks the texts of the
// remaining entries, a larger one reads past the end. A null array is reported as an error, not
// ignored.
int localReleaseCalibrationInfo(calibrationInfo* info, uint32_t count) {
  if (!info) return PIPS_ERR_PARAMETER;
  for (uint32_t i = 0; i < count; ++i) {
    calibrationInfo& entry = info[i];
    delete[] entry.latest_datetime;
    delete[] entry.custom_papertype;
    delete[] entry.executed_media;
    delete[] entry.applied_media;
    entry.latest_datetime = entry.custom_papertype = entry.executed_media = entry.applied_media = nullptr;
  }
  delete[] info;
  return 0;
}

// Running out of memory is reported as PIPS_ERR_GENERAL here, whereas the calibration filter
// returns PIPS_ERR_NO_MEMORY. The outputs are again set only once the whole table is filled.
int CMediaCapMediaInfoFilter::get(capmediainfo** info, unsigned long* count) const {
  constexpr const char* kName = "qolt:media_info";
  if (!info || !count) return PIPS_ERR_PARAMETER;
  std::vector<const tagXmlElemKeyValue*> elements;
  if (getNodeSet(kName, elements) != QOLT_NODE_FOUND) {
    COMLOG_D(PIPS_ERR_NOT_FOUND, "%s = %s", kName, "not found");
    return PIPS_ERR_NOT_FOUND;
  }
  auto* array = new (std::nothrow) capmediainfo[elements.size()]();
  if (!array) return PIPS_ERR_GENERAL;
  for (size_t i = 0; i < elements.size(); ++i) {
    if (!fillMediaEntry(static_cast<unsigned>(i), elements[i], array[i])) {
      localReleaseCapMediaInfo(array, static_cast<uint32_t>(elements.size()));
      return PIPS_ERR_GENERAL;
    }
  }
  *info = array;
  *count = elements.size();
  return 0;
}

// Has to name the same members as fillMediaEntry: a text added there without a delete[] here would
// leak.
int localReleaseCapMediaInfo(capmediainfo* info, uint32_t count) {
  if (!info) return PIPS_ERR_PARAMETER;
  for (uint32_t i = 0; i < count; ++i) {
    capmediainfo& entry = info[i];
    delete[] entry.papertype;
    delete[] entry.custom_papertype;
    delete[] entry.calibration_support;
    delete[] entry.target_datetime;
    delete[] entry.ink_rank;
    entry.papertype = entry.custom_papertype = entry.calibration_support = entry.target_datetime =
        entry.ink_rank = nullptr;
  }
  delete[] info;
  return 0;
}

// The entry must not own values yet, since its pointer is overwritten without being freed. After a
// failed copy the partial array stays with the entry, and the caller has to release it.
int GetSeparatedValue(const char* text, char separator, tagOPERATION_FORMAT_CAP* entry) {
  if (!text || !entry) return PIPS_ERR_PARAMETER;
  if (separator == '\0') return PIPS_ERR_GENERAL;
  std::vector<std::string> fields;
  admbase::split(text, separator, fields);
  if (fields.empty()) {
    COMLOG_D(PIPS_ERR_EMPTY_VALUE, "%s is no value", text);
    return PIPS_ERR_EMPTY_VALUE;
  }
  auto** values = static_cast<char**>(calloc(fields.size(), sizeof(char*)));
  if (!values) {
    COMLOG_E(PIPS_ERR_NO_MEMORY, "fail memory allocation");
    return PIPS_ERR_NO_MEMORY;
  }
  // Attached with the full count before any text is copied, so that freeFormatEntry can reach the
  // array if a strdup below fails.
  entry->values = values;
  entry->count = static_cast<uint32_t>(fields.size());
  for (size_t i = 0; i < fields.size(); ++i) {
    values[i] = strdup(fields[i].c_str());
    if (!values[i]) {
      COMLOG_E(PIPS_ERR_NO_MEMORY, "fail memory allocation");
      return PIPS_ERR_NO_MEMORY;
    }
  }
  return 0;
}

// Works in two passes over the top-level parameter sets: the first sums up the format elements to
// size the array, the second fills one record per set that has such an element.
int CMediaOperationFormatFilter::get(tagOPERATION_FORMAT_CAP** formats, unsigned int* count) const {
  constexpr const char* kName = "qolt:support_data_format";
  if (!formats || !count) return PIPS_ERR_GENERAL;
  const tagCmdSpec* answer = getResponse(0);
  const tagXmlElemKeyValue* tops = answer ? answer->pParamSet : nullptr;
  const uint32_t topCount = tops ? answer->paramSetNum : 0;
  uint64_t total = 0;
  for (uint32_t i = 0; i < topCount; ++i) total += CPipicoKeyValueParser::GetElementCount(&tops[i], kName);
  // The sum is kept in 64 bits, and this limit makes the later casts to 32 bits exact.
  if (total == 0 || total > UINT32_MAX) {
    COMLOG_D(PIPS_ERR_NOT_FOUND, "%s not found", kName);
    return PIPS_ERR_NOT_FOUND;
  }
  auto* array = static_cast<tagOPERATION_FORMAT_CAP*>(calloc(total, sizeof(tagOPERATION_FORMAT_CAP)));
  if (!array) {
    COMLOG_E(PIPS_ERR_NO_MEMORY, "fail memory allocation");
    return PIPS_ERR_NO_MEMORY;
  }
  *formats = array;
  *count = static_cast<unsigned int>(total);
  // Kept apart from i because sets without the element use up no record: if sets 0 and 2 have it,
  // they fill records 0 and 1.
  uint64_t filled = 0;
  int result = 0;
  for (uint32_t i = 0; i < topCount && filled < total && result == 0; ++i) {
    const tagXmlElemKeyValue* format = firstElement(&tops[i], kName);
    if (!format) continue;
    tagOPERATION_FORMAT_CAP& entry = array[filled];
    // The record is named after the parameter set, not after the format element; a set without a
    // name gets an empty text.
    entry.name = strdup(tops[i].pName ? tops[i].pName : "");
    if (!entry.name) {
      COMLOG_E(PIPS_ERR_NO_MEMORY, "fail memory allocation");
      result = PIPS_ERR_NO_MEMORY;
      break;
    }
    // A failure, an empty format value included, ends the loop through its condition and discards
    // the whole list.
    result = GetSeparatedValue(nodeText(format), ',', &entry);
    if (result == 0) ++filled;
  }
  if (result != 0) {
    // Uses total, not filled: the record that failed is not counted in filled yet but may already
    // own a name and some values. Records after it are zeroed and cost nothing to release.
    localReleaseAvailableOperationFormat(array, static_cast<uint32_t>(total));
    *formats = nullptr;
    *count = 0;
  }
  return result;
}

void localReleaseAvailableOperationFormat(tagOPERATION_FORMAT_CAP* formats, uint32_t count) {
  if (!formats) {
    COMLOG_E(0, "invalid parameter.");
    return;
  }
  for (uint32_t i = 0; i < count; ++i) freeFormatEntry(formats[i]);
  free(formats);
}
