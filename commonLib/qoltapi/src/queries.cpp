// Flag-selected answer values of a simple query.

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "logsink/logsink.h"
#include "qoltapi/qoltapi.h"
#include "qoltseq/request.h"
#include "qoltseq/sequence.h"

// Turns a selection of flags into the answer values behind them. getSimpleQoltDataStrings picks
// tags from the caller's table, runs a generated sequence and passes the filled filter to
// retrieveQoltValues, which looks up each tag and builds a C list for the caller to free. In the
// query, *flags is input and output: it is read for the selection, then cleared, and ends as the
// OR of the flags found.
unsigned retrieveQoltValues(const CResponseFilter& filter, const std::map<uint64_t, std::string>& tags,
                            uint64_t* flags, tagPipsIString** list, unsigned* count) {
  if (!flags || !list || !count) return 6;
  *flags = 0;
  *list = nullptr;
  *count = 0;
  try {
    std::vector<std::pair<uint64_t, const char*>> found;  // ascending flag order (map order)
    for (const auto& [flag, tag] : tags) {
      if (const char* value = filter.getValueOf(tag.c_str())) found.emplace_back(flag, value);
    }
    if (found.empty()) return 0;
    auto* entries = static_cast<tagPipsIString*>(calloc(found.size(), sizeof(tagPipsIString)));
    if (!entries) return 7;
    uint64_t collected = 0;
    for (size_t i = 0; i < found.size(); ++i) {
      entries[i].pText = strdup(found[i].second);
      entries[i].flag = found[i].first;
      if (!entries[i].pText) {
        // Entry i has no text, so only the entries before it are freed; the outputs still hold the
        // cleared values set at the start.
        for (size_t j = 0; j < i; ++j) free(entries[j].pText);
        free(entries);
        return 7;
      }
      collected |= found[i].first;
    }
    *list = entries;
    *count = static_cast<unsigned>(found.size());
    *flags = collected;
    return 0;
  } catch (...) {
    return 7;
  }
}

unsigned getSimpleQoltDataStrings(const _tagPipsConfig* config, const char* service, E_QOLTOP_TYPE type,
                                  const _tagPipsIString* table, size_t tableCount, uint64_t* flags,
                                  _tagPipsIString** list, unsigned* count, const char* sequenceParam,
                                  bool newJobDescription) {
  if (list) *list = nullptr;
  if (count) *count = 0;
  if (!flags || !list || !count) return 6;
  if (!table || tableCount == 0) {
    *flags = 0;
    return 6;
  }
  try {
    std::map<uint64_t, std::string> tags;
    for (size_t i = 0; i < tableCount; ++i) {
      // With table flags 1, 2, 4 and 8, a *flags of 11 selects 1, 2 and 8. When two selected
      // entries share a flag, the later text replaces the earlier one.
      if ((table[i].flag & *flags) != 0 && table[i].pText) tags[table[i].flag] = table[i].pText;
    }
    *flags = 0;
    if (tags.empty()) return 6;
    if (!service) {
      COMLOG_E(0, "invalid parameter.");
      return 6;
    }

    CSequence* sequence = CSequenceGenerator::generate(type, sequenceParam, newJobDescription);
    if (!sequence) {
      COMLOG_E(0, "failed to generate CSequence.");
      return 1;
    }
    // The request keeps a pointer to the job description: a copy outlives the sequence.
    const std::string jobDescription = sequence->getJobDescription();
    CSimpleRequest request(service, type, jobDescription.c_str(), QOLTSEQ_STEP_START);
    CResponseFilter filter;
    const unsigned started = sequence->startAll(&request, config, &filter);
    // Deleted before the result is looked at, so success and failure both release it; the filter
    // stays alive for the retrieval below.
    delete sequence;
    if (started != 0) {
      COMLOG_E(started, "failed to start qolt sequence.");
      return started;
    }
    return retrieveQoltValues(filter, tags, flags, list, count);
  } catch (...) {
    COMLOG_E(0, "memory shortage in getSimpleQoltDataStrings.");
    return 7;
  }
}
