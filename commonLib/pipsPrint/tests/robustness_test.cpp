// Random answers through every reader of the plug-in: each ends in one of its result codes, out
// counts stay within what was filled, and every record is released whole (checked under ASan).

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "capability_info.h"
#include "filter_fixture.h"
#include "job_detail_filter.h"
#include "job_id_list_filter.h"
#include "local_api.h"
#include "response_strings.h"
#include "status_info.h"
#include "value_lists.h"

namespace velmora::pipsprint::test {

namespace {

// Names are drawn without regard to nesting, so an element can land under a parent where a reader
// does not expect it.
const char* const kElements[] = {
    "qolt:status",
    "qolt:status_detail_list",
    "qolt:item",
    "qolt:severity",
    "qolt:summary",
    "qolt:error_code",
    "qolt:suffix_code",
    "qolt:additional_info",
    "qolt:color",
    "qolt:marker_info",
    "qolt:ink",
    "qolt:model",
    "qolt:icon",
    "qolt:capacity",
    "qolt:level",
    "vzq:tca",
    "qolt:order",
    "qolt:currentpapertype",
    "qolt:current_custom_papertype",
    "qolt:inputbin_status",
    "qolt:detection",
    "qolt:position",
    "qolt:detected_orientation",
    "qolt:linger_percent",
    "qolt:linger_length",
    "qolt:inputbin",
    "qolt:physicalinputbin",
    "qolt:inputbin_logical_name",
    "qolt:inputbinid",
    "qolt:physicalinputbinid",
    "qolt:roll_media_width",
    "qolt:papersize",
    "qolt:availableinputbin",
    "qolt:papersize_size",
    "qolt:printarea_border",
    "qolt:margin_border",
    "qolt:papersize_custom_width",
    "qolt:papersize_custom_height",
    "qolt:jobinfo",
    "qolt:jobcompletion_info",
    "qolt:jobname",
    "qolt:jobprogress",
    "qolt:jobprogress_detail",
    "qolt:state",
    "qolt:reason",
    "qolt:jobcompletion_status",
    "qolt:impression_num",
    "qolt:estimate_time_page",
    "vzq:eid_attribute",
    "vzq:catalog_throughput",
};
const char* const kAttributes[] = {"id", "physicalinputbin", "inputbin", "papersize", "jobID", "extra"};
// The texts sit at the edges of number and list parsing: 4294967296 is one more than an unsigned
// 32-bit value holds, " 7" and "0x10" have prefixes a strict parser may refuse, and "1,,2" has an
// empty member.
const char* const kTexts[] = {"",      "0",       "1F",       "-3",     "42",  "4294967296", "a,b",
                              "1:900", "1,2,3,4", "manual_a", "roll_b", "A4",  "J1",         "j1",
                              " 7",    "0x10",    "a",        ",",      "1,,2"};

// Builds random but well-formed XML. The standard fixes the output of mt19937, and pick takes a
// plain remainder instead of a library distribution, so one seed gives the same answers
// everywhere.
class AnswerMaker {
 public:
  explicit AnswerMaker(unsigned seed) : m_random(seed) {}

  std::string fragment() {
    std::string out;
    const int top = pick(8) + 1;
    for (int i = 0; i < top; ++i) element(0, &out);
    return out;
  }

 private:
  // Gives 0 to n - 1; n must be positive, since a remainder by zero is undefined.
  int pick(int n) { return static_cast<int>(m_random() % static_cast<unsigned>(n)); }

  std::string text() {
    // About one text in forty is a run of up to 399 characters, long enough to overflow a 32-byte
    // job id.
    if (pick(40) == 0) return std::string(static_cast<size_t>(pick(400)), 'x');
    return kTexts[pick(std::size(kTexts))];
  }

  void element(int depth, std::string* out) {
    const std::string name = kElements[pick(std::size(kElements))];
    *out += "<" + name;
    // A quarter of the elements draw 0 to 2 attributes, the others 0 or 1.
    const int attrs = pick(4) == 0 ? pick(3) : (pick(2) ? 1 : 0);
    std::set<std::string> used;
    for (int a = 0; a < attrs; ++a) {
      const std::string attr = kAttributes[pick(std::size(kAttributes))];
      // A repeated attribute name would make the XML malformed, so the draw is dropped and the
      // element ends up with fewer attributes.
      if (!used.insert(attr).second) continue;
      *out += " " + attr + "='" + text() + "'";
    }
    *out += ">";
    // The depth test ends the recursion: elements at depth 3 get no children, so an answer nests
    // at most four levels.
    const int children = depth < 3 && pick(2) ? pick(5) + 1 : 0;
    if (children == 0) *out += text();
    for (int c = 0; c < children; ++c) element(depth + 1, out);
    *out += "</" + name + ">";
  }

  std::mt19937 m_random;
};

bool oneOf(unsigned result, std::initializer_list<unsigned> allowed) {
  for (unsigned a : allowed)
    if (a == result) return true;
  return false;
}

void statusReaders(const std::string& fragment) {
  Linked<CResponsePrintGetStatusFilter> filter(fragment);
  // The parentheses zero the record, so it can be released whatever the read result was, including
  // a failure halfway.
  auto* info = new tagPPStatusInfo();
  unsigned int obtained = 0;
  const unsigned r = readStatusItems(*filter, info, 0x3E, obtained);  // the status text is required
  EXPECT_TRUE(oneOf(r, {0, 1, 8})) << r << " " << fragment;
  // Flags may be missing from the answer, but none may appear that was not asked for.
  if (r == 0) {
    EXPECT_EQ(obtained & ~0x3Eu, 0u) << fragment;
  }
  // The array pointer is tested along with the count, because a failed read may leave a count
  // without its array.
  for (uint32_t i = 0; info->pStatusDetailListItem && i < info->statusDetailListNum; ++i) {
    const tagPPStatusDetailListItem& item = info->pStatusDetailListItem[i];
    for (uint32_t k = 0; item.ppAdditionalInk && k < item.additionalInkNum; ++k)
      EXPECT_NE(item.ppAdditionalInk[k], nullptr) << fragment;
  }
  localPPReleaseStatusInfo(info);
}

void capabilityReaders(const std::string& fragment) {
  Linked<CResponsePrintGetCapabilityFilter> filter(fragment);
  // The second mask adds the bit 0x10000000 to the first. That bit must not come back in obtained,
  // so both runs are checked against 0x3003F.
  for (unsigned int flags : {0x3003Fu, 0x1003003Fu}) {
    auto* info = new tagPPCapabilityInfo();
    unsigned int obtained = 0;
    const unsigned r = readCapabilityItems(*filter, info, flags, obtained);
    EXPECT_TRUE(oneOf(r, {0, 8})) << r << " " << fragment;
    if (r == 0) {
      EXPECT_EQ(obtained & ~0x3003Fu, 0u) << fragment;
    }
    localPPReleaseCapabilityInfo(info);
  }
  // All four names also occur in kTexts, so a lookup can hit an attribute value as well as miss.
  for (const char* name : {"A4", "a", "", "roll_b"}) {
    _t_papercap cap;
    EXPECT_TRUE(oneOf(filter->get_papersize_size(name, cap), {0, 8, 10})) << fragment;
    EXPECT_TRUE(oneOf(filter->get_margin_border(name, cap), {0, 8, 10})) << fragment;
    EXPECT_TRUE(oneOf(filter->get_papersize_custom_width(name, cap), {0, 8, 10})) << fragment;
    // Unlike the three lookups above, this one may not end in 8.
    EXPECT_TRUE(oneOf(filter->get_availableinputbin(name, cap), {0, 10})) << fragment;
  }
}

void jobReaders(const std::string& fragment) {
  Linked<CJobIdListFilter> ids(fragment);
  // Three slots are few enough for some answers to exceed them, which makes 9 a legitimate result.
  char slots[3][32];
  unsigned long count = 3;
  const unsigned r = ids->get(slots, &count);
  EXPECT_TRUE(oneOf(r, {0, 1, 9})) << r << " " << fragment;
  if (r == 0) {
    EXPECT_LE(count, 3u) << fragment;
  }

  Linked<CJobDetailFilter> details(fragment);
  std::vector<tagPPJOB_DETAIL> records;
  EXPECT_TRUE(oneOf(details->fetchJobDetail(&records, true), {0, 1, 8})) << fragment;
  EXPECT_TRUE(oneOf(details->fetchJobDetail(&records, false), {0, 1, 8})) << fragment;
  // This holds even if a fetch failed: strnlen returns 32 when a slot has no terminator, so a
  // smaller value proves the id is terminated.
  for (const tagPPJOB_DETAIL& record : records) EXPECT_LT(strnlen(record.jobId, 32), 32u) << fragment;
  std::string listed;
  EXPECT_EQ(details->get(&listed), 0u);

  Linked<CResponseFilter> texts(fragment);
  unsigned long long flags = ~0ull;
  tagPipsIString* list = nullptr;
  unsigned int entries = 0;
  EXPECT_TRUE(
      oneOf(extractResponseStrings(*texts, STATUS_FLAGS_AND_NAMES, 3, &flags, &list, &entries), {0, 10}));
  // Three table rows were passed in, so there can be no more than three entries.
  EXPECT_LE(entries, 3u);
  localPPReleaseIString(list, entries);
}

}  // namespace

// Every answer goes through all three groups of readers. The seed is fixed, so a failure repeats
// on the next run, and the messages print the fragment that caused it.
TEST(Robustness, RandomAnswersEndInResultCodes) {
  AnswerMaker maker(20260419);
  for (int i = 0; i < 600; ++i) {
    const std::string fragment = maker.fragment();
    statusReaders(fragment);
    capabilityReaders(fragment);
    jobReaders(fragment);
    if (HasFailure()) break;  // one reported answer is enough
  }
}

}  // namespace velmora::pipsprint::test
