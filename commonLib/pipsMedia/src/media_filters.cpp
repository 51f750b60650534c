// The media filters that read single values, the joined application data and the whole answer.

#include "media_filters.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "admbase/admbase.h"
#include "media_request.h"
#include "picott/picott_mng.h"
#include "picott/pipico_error.h"
#include "picott/pipico_parser.h"

using velmora::pipsmedia::maxJoinedAppDataBytes;

// Reads values out of the answers a filter already holds; nothing here talks to the printer. The
// single-value filters look up one named element, test for missing and empty text, and only then
// convert or copy it. The POP header and application data filters instead hand out freshly
// allocated memory, from new[] and malloc respectively, which the caller must release the matching
// way. Results are built in locals and stored at the end, so a failed call leaves the caller's
// values alone; the format version filter differs, as it works in the caller's buffer and reports
// the size needed.
int CMediaResponseFilter::getNodeSet(const char* name, std::vector<const tagXmlElemKeyValue*>& nodes) const {
  const size_t answers = getResponseCount();
  if (answers == 0) return QOLT_NODE_NO_RESPONSE;
  if (!name) name = getDataName();
  // Gathered apart from nodes, so the early return above leaves the caller's list as it was. Once
  // an answer is held the list is replaced, and with no match it ends up empty.
  std::vector<const tagXmlElemKeyValue*> found;
  for (size_t i = 0; i < answers; ++i) {
    const tagCmdSpec* answer = getResponse(i);
    // An answer without parameters adds nothing but still counts as held, so the result is then
    // "not found" and not "no response".
    if (!answer || !answer->pParamSet) continue;
    for (uint32_t top = 0; top < answer->paramSetNum; ++top) {
      const XmlNodeList elements = CPipicoKeyValueParser::GetElement(&answer->pParamSet[top], name);
      found.insert(found.end(), elements.begin(), elements.end());
    }
  }
  nodes = std::move(found);
  COMLOG_D(0, "element %s : num = %u", name, static_cast<unsigned>(nodes.size()));
  return nodes.empty() ? QOLT_NODE_NOT_FOUND : QOLT_NODE_FOUND;
}

int CMediaCalibrationGroupFilter::get(unsigned int* group) const {
  constexpr const char* kName = "qolt:calibration_group";
  if (!group) return PIPS_ERR_GENERAL;
  const char* value = getValueOf(kName);
  if (!value) {
    COMLOG_D(PIPS_ERR_NOT_FOUND, "%s = %s", kName, "not found");
    return PIPS_ERR_NOT_FOUND;
  }
  if (!*value) return PIPS_ERR_EMPTY_VALUE;
  COMLOG_D(0, "%s = %s", kName, value);
  // Parsed into a local so that *group keeps its old value when the text is not a decimal number.
  uint32_t number = 0;
  if (!admbase::string10_to_uint32(value, &number)) return PIPS_ERR_GENERAL;
  *group = number;
  return 0;
}

int CMediaConversionGroupFilter::get(unsigned int* group) const {
  constexpr const char* kName = "qolt:media_conversion_group";
  if (!group) {
    COMLOG_E(PIPS_ERR_PARAMETER, "invalid parameter.");
    return PIPS_ERR_PARAMETER;
  }
  const char* value = getValueOf(kName);
  if (!value) {
    COMLOG_E(PIPS_ERR_NOT_FOUND, "[%s] is not found.", kName);
    return PIPS_ERR_NOT_FOUND;
  }
  // An element that is present but empty gets its own code, so callers can tell it from one that
  // is absent.
  if (!*value) {
    COMLOG_E(PIPS_ERR_EMPTY_VALUE, "value of [%s] is empty.", kName);
    return PIPS_ERR_EMPTY_VALUE;
  }
  uint32_t number = 0;
  if (!admbase::string10_to_uint32(value, &number)) {
    COMLOG_E(PIPS_ERR_GENERAL, "admbase::string10_to_uint32() failed.");
    return PIPS_ERR_GENERAL;
  }
  *group = number;
  return 0;
}

int CMediaMitFormatVersionFilter::get(char* buffer, unsigned int* size) const {
  constexpr const char* kName = "qolt:mit_format_version";
  if (!buffer || !size) return PIPS_ERR_PARAMETER;
  const char* value = getValueOf(kName);
  if (!value) {
    COMLOG_D(PIPS_ERR_NOT_FOUND, "%s = %s", kName, "not found");
    return PIPS_ERR_NOT_FOUND;
  }
  if (!*value) return PIPS_ERR_EMPTY_VALUE;
  const size_t length = std::strlen(value);
  // The terminator needs a byte too, so equal lengths do not fit: a 4-character version with *size
  // 4 sets *size to 5 and fails, and a second call with 5 bytes succeeds.
  if (length >= *size) {
    *size = static_cast<unsigned int>(length < UINT32_MAX ? length + 1 : UINT32_MAX);
    return PIPS_ERR_BUFFER_TOO_SMALL;
  }
  if (admbase::widecharcpy(buffer, *size, value) != 0) return PIPS_ERR_GENERAL;
  COMLOG_D(0, "%s = %s", kName, value);
  return 0;
}

int CMediaPopHeaderFilter::get(unsigned char** text, unsigned long* size) const {
  if (!text || !size) return PIPS_ERR_GENERAL;
  const tagCmdSpec* answer = getResponse(0);
  if (!answer) return PIPS_ERR_INVALID_RESPONSE;
  // The vendor namespace besides the common one, so that vendor elements keep their prefix.
  char prefix[] = QOLT_NS_VENDOR_PREFIX;
  char uri[] = QOLT_NS_VENDOR_URI;
  const tagXmlNameSpace vendor{prefix, uri};
  unsigned long needed = 0;
  // First of two passes: with no buffer the call only measures the text, and the second pass fills
  // a buffer of that size.
  unsigned code = CPicottMng::CreateXMLfromCmdSpec(answer, nullptr, 0, &needed, &vendor, 1);
  if (code != 0) return static_cast<int>(pipico::errorCodeConvertPicott2Pips(code));
  // ULONG_MAX is refused because needed + 1 below would wrap to 0 and allocate nothing usable.
  if (needed == 0 || needed == ULONG_MAX) return PIPS_ERR_INVALID_RESPONSE;
  // The array is zero-filled and the second pass is told of needed bytes only, so the extra last
  // byte stays 0 and ends the text.
  auto* buffer = new (std::nothrow) unsigned char[needed + 1]();  // room for a terminator
  if (!buffer) return PIPS_ERR_GENERAL;
  unsigned long written = 0;
  code =
      CPicottMng::CreateXMLfromCmdSpec(answer, reinterpret_cast<char*>(buffer), needed, &written, &vendor, 1);
  // A longer second result would make *size reach past the buffer, so it counts as an invalid
  // answer.
  if (code == 0 && written > needed) code = PICOTT_E_INVALID_RESPONSE;
  if (code != 0) {
    delete[] buffer;
    return static_cast<int>(pipico::errorCodeConvertPicott2Pips(code));
  }
  *text = buffer;
  *size = written;
  return 0;
}

int CMediaJobInfoFilter::get(std::string& jobId) const {
  constexpr const char* kName = "qolt:jobinfo";
  const tagXmlElemKeyValue* node = nullptr;
  if (getResponseCount() == 0 || findFirstNode(&node, kName) != QOLT_NODE_FOUND || !node)
    return PIPS_ERR_INVALID_RESPONSE;
  const char* id = findFirstAttr(node, "jobID");
  if (!id) return PIPS_ERR_INVALID_RESPONSE;
  jobId = id;
  COMLOG_D(0, "%s = %s", "jobID", id);
  return 0;
}

int CMediaApplicationDataFilter::pieces(std::vector<std::string_view>* parts, unsigned long* size) const {
  if (!parts || !size) return PIPS_ERR_GENERAL;
  const size_t answers = getResponseCount();
  if (answers == 0) return PIPS_ERR_INVALID_RESPONSE;
  // Added up in 64 bits and capped: a printer decides these sizes.
  const uint64_t limit = maxJoinedAppDataBytes();
  uint64_t total = 0;
  std::vector<std::string_view> found;
  for (size_t i = 0; i < answers; ++i) {
    const tagCmdSpec* answer = getResponse(i);
    if (!answer || !answer->pAppData || answer->appDataSize == 0) continue;
    total += answer->appDataSize;
    // Checked after each addition and before the piece is recorded, so an oversized set is refused
    // before get allocates for it.
    if (total > limit) {
      COMLOG_E(PIPS_ERR_NO_MEMORY, "application data over the limit of %llu bytes",
               static_cast<unsigned long long>(limit));
      return PIPS_ERR_NO_MEMORY;
    }
    found.emplace_back(reinterpret_cast<const char*>(answer->pAppData), answer->appDataSize);
  }
  if (total == 0) return PIPS_ERR_NOT_FOUND;
  *parts = std::move(found);
  *size = static_cast<unsigned long>(total);
  return 0;
}

int CMediaApplicationDataFilter::get(unsigned char** data, unsigned long* size) const {
  if (!data || !size) return PIPS_ERR_GENERAL;
  std::vector<std::string_view> parts;
  unsigned long total = 0;
  if (const int code = pieces(&parts, &total); code != 0) return code;
  // The size is never 0 here, since pieces reports "not found" when no answer carries data.
  auto* joined = static_cast<unsigned char*>(std::malloc(total));
  if (!joined) return PIPS_ERR_GENERAL;
  uint64_t offset = 0;
  // Pieces land in answer order without gaps: sizes 300 and 200 are copied to offsets 0 and 300,
  // and the offset ends at 500, the size allocated.
  for (std::string_view part : parts) {
    std::memcpy(joined + offset, part.data(), part.size());
    offset += part.size();
  }
  *data = joined;
  *size = total;
  return 0;
}
