// Single texts of the status and capability answers, selected by 64-bit flags.

#include "response_strings.h"

#include <cstdlib>
#include <map>

#include "local_api.h"

extern "C" {
// Each flag is a single bit, so rows can be requested and reported in one mask. localPPGetStatuses
// passes the row count as a literal 3, which must change together with this table.
const SFlagsAndNames STATUS_FLAGS_AND_NAMES[3] = {
    {0x1ull, "qolt:status"},
    {0x40ull, "vzq:eid_attribute"},
    {0x80ull, "vzq:epd_attribute"},
};

// These bits start at 2^33, so they are lost if a mask passes through a 32-bit type. The row count
// is the literal 4 in localPPGetCapabilities.
const SFlagsAndNames CAPABILITY_FLAGS_AND_NAMES[4] = {
    {0x200000000ull, "vzq:jobprogress_spec_01"},
    {0x400000000ull, "vzq:catalog_throughput"},
    {0x800000000ull, "qolt:dryingtime_between_pages"},
    {0x1000000000ull, "qolt:dryingtime_between_scans"},
};
}

// flags is read as the request and rewritten as what was obtained. With the status table, a
// request of 0xC1 and an answer lacking "vzq:eid_attribute" give *flags = 0x81 and two entries,
// 0x1 before 0x80.
unsigned extractResponseStrings(const CResponseFilter& filter, const SFlagsAndNames* rows,
                                unsigned long rowCount, unsigned long long* flags, tagPipsIString** list,
                                unsigned int* count) {
  if (!rows || !flags || !list || !count) {
    COMLOG_E(1, "invalid parameter.");
    return 1;
  }
  std::map<unsigned long long, std::string> found;  // ascending flag order
  for (unsigned long i = 0; i < rowCount; ++i) {
    if (!(rows[i].flag & *flags) || !rows[i].name) continue;
    // firstText gives null only for an absent element, so an element without text is still listed,
    // with an empty text.
    if (const char* text = velmora::pipsprint::firstText(filter, rows[i].name))
      found.emplace(rows[i].flag, text);
  }
  *flags = 0;
  *list = nullptr;
  *count = 0;
  // The outputs were reset after the loop had read the request from *flags, so 10 comes with a
  // null list, no flags and a count of 0.
  if (found.empty()) return 10;

  auto* entries = static_cast<tagPipsIString*>(std::calloc(found.size(), sizeof(tagPipsIString)));
  if (!entries) {
    COMLOG_E(7, "fail memory allocation");
    return 7;
  }
  unsigned int filled = 0;
  unsigned long long obtained = 0;
  for (const auto& [flag, text] : found) {
    char* copy = strdup(text.c_str());
    if (!copy) {
      // filled counts just the entries that own a copy. The outputs are set after the last copy,
      // so a failure here leaves them null and 0.
      localPPReleaseIString(entries, filled);
      COMLOG_E(7, "fail memory allocation");
      return 7;
    }
    entries[filled].pText = copy;
    entries[filled].flag = flag;
    ++filled;
    obtained |= flag;
  }
  *list = entries;
  *flags = obtained;
  *count = filled;
  return 0;
}

namespace {

// A null argument or a failed exchange returns before the extraction, so the caller's flags, list
// and count then keep their old values.
unsigned getResponseStrings(const tagPipsConfig* config, E_QOLTOP_TYPE op, const SFlagsAndNames* rows,
                            unsigned long rowCount, const char* invalidMessage, unsigned long long* flags,
                            tagPipsIString** list, unsigned int* count) {
  if (!list || !flags || !config || !count) {
    COMLOG_E(6, "%s", invalidMessage);
    return 6;
  }
  CResponseFilter filter;
  const unsigned result = doCommunication(config, op, &filter);
  if (result != 0) {
    COMLOG_E(result, "failed to communicate with printer.");
    return result;
  }
  return extractResponseStrings(filter, rows, rowCount, flags, list, count);
}

}  // namespace

unsigned int localPPGetStatuses(const tagPipsConfig* config, unsigned long long* flags, tagPipsIString** list,
                                unsigned int* count) {
  return getResponseStrings(config, static_cast<E_QOLTOP_TYPE>(1), STATUS_FLAGS_AND_NAMES, 3,
                            "PPGetStatuses: invalid parameter.", flags, list, count);
}

unsigned int localPPGetCapabilities(const tagPipsConfig* config, unsigned long long* flags,
                                    tagPipsIString** list, unsigned int* count) {
  return getResponseStrings(config, static_cast<E_QOLTOP_TYPE>(0), CAPABILITY_FLAGS_AND_NAMES, 4,
                            "PPGetCapabilities: invalid parameter.", flags, list, count);
}

// Uses free() because the array comes from calloc and the texts from strdup. A null list is
// accepted, and count must be the one delivered with the list.
void localPPReleaseIString(tagPipsIString* list, unsigned int count) {
  if (list) {
    for (unsigned int i = 0; i < count; ++i) std::free(list[i].pText);
  }
  std::free(list);
}
