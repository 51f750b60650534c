// Job id lists, job details and the expected-response check, on answer trees built here.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "filter_fixture.h"
#include "job_detail_filter.h"
#include "job_id_list_filter.h"
#include "jobs.h"

namespace velmora::pipsprint::test {

namespace {

// The mix covers an element of another name that also has a jobID, a jobinfo without jobID, and a
// repeated id. A correct list is therefore J1, J2, J1, in answer order.
const char* const kThreeJobs =
    "<qolt:jobinfo jobID='J1'/><qolt:other jobID='no'/><qolt:jobinfo jobID='J2'/><qolt:jobinfo/>"
    "<qolt:jobinfo jobID='J1'/>";

}  // namespace

// The count works in both directions: on entry it is the number of 32-byte slots, and on return
// the number of ids found. A caller given result 9 can use the returned count to size its next
// array.
TEST(JobIdList, SlotsCountsAndLimits) {
  Linked<CJobIdListFilter> filter(kThreeJobs);
  char ids[4][32];
  // Filling with 'z' makes writes visible, because a slot that still begins with 'z' was not
  // touched.
  std::memset(ids, 'z', sizeof(ids));
  unsigned long count = 2;
  EXPECT_EQ(filter->get(ids, &count), 9u);  // duplicates kept, the element without id passed over
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(ids[0][0], 'z');  // nothing written

  count = 4;
  ASSERT_EQ(filter->get(ids, &count), 0u);
  EXPECT_EQ(count, 3u);
  EXPECT_STREQ(ids[0], "J1");
  EXPECT_STREQ(ids[1], "J2");
  EXPECT_STREQ(ids[2], "J1");
  EXPECT_EQ(ids[3][0], 'z');  // the fourth slot untouched

  // A null array gives 6 although the count is valid; it is not treated as a question about the
  // needed size.
  EXPECT_EQ(filter->get(nullptr, &count), 6u);

  // An answer without any jobinfo is a success with count 0, not a failure.
  Linked<CJobIdListFilter> none("<qolt:status>idle</qolt:status>");
  count = 4;
  EXPECT_EQ(none->get(ids, &count), 0u);
  EXPECT_EQ(count, 0u);

  // An id of 32 characters needs 33 bytes with its terminator, one more than a slot holds. The
  // result is 1, not a shortened id, and the count keeps the caller's 4.
  Linked<CJobIdListFilter> tooLong("<qolt:jobinfo jobID='" + std::string(32, 'a') + "'/>");
  count = 4;
  EXPECT_EQ(tooLong->get(ids, &count), 1u);
  EXPECT_EQ(count, 4u);
}

namespace {

// Job-A carries the full set of fields. The ids job-b and JOB-B differ only in letter case, so
// they test whether a queued job and its completion are joined. Job-C has a completion and no
// jobinfo.
const char* const kDetails = R"(
<qolt:jobinfo jobID="Job-A">
  <qolt:jobname>Poster</qolt:jobname><qolt:username>ana</qolt:username><qolt:computername>ws1</qolt:computername>
  <qolt:job_description>desc</qolt:job_description><qolt:impression_num>3</qolt:impression_num>
  <qolt:jobcopies>2</qolt:jobcopies><qolt:job_datasize>123456</qolt:job_datasize><qolt:inputbin>roll1</qolt:inputbin>
  <qolt:papertype>plain</qolt:papertype><qolt:custom_papertype>c1</qolt:custom_papertype>
  <qolt:hostselected_paper_type>h1</qolt:hostselected_paper_type><qolt:papersize>A1</qolt:papersize>
  <qolt:papersize_custom_width>594</qolt:papersize_custom_width><qolt:papersize_custom_height>841</qolt:papersize_custom_height>
  <qolt:paper_orient>portrait</qolt:paper_orient><qolt:printquality>fine</qolt:printquality>
  <qolt:print_purpose>photo</qolt:print_purpose><qolt:jobprogress>printing</qolt:jobprogress>
  <qolt:jobprogress_detail><qolt:state>active</qolt:state><qolt:reason>none</qolt:reason></qolt:jobprogress_detail>
  <qolt:sheet_status>feeding</qolt:sheet_status><qolt:complete_impression>1</qolt:complete_impression>
  <qolt:print_start_datetime>2026-12-19T10:00:00</qolt:print_start_datetime>
  <qolt:estimate_time_page>90</qolt:estimate_time_page><qolt:inputbin_logical_name>Roll_Upper</qolt:inputbin_logical_name>
</qolt:jobinfo>
<qolt:jobinfo jobID="job-b"><qolt:jobname>Plan</qolt:jobname><qolt:jobprogress>queued</qolt:jobprogress></qolt:jobinfo>
<qolt:jobcompletion_info jobID="JOB-B"><qolt:jobcompletion_status>completed</qolt:jobcompletion_status></qolt:jobcompletion_info>
<qolt:jobcompletion_info jobID="Job-C"><qolt:jobcompletion_status>cancelled</qolt:jobcompletion_status></qolt:jobcompletion_info>
)";

}  // namespace

TEST(JobDetail, QueuedAndCompletedRecords) {
  Linked<CJobDetailFilter> filter(kDetails);
  std::vector<tagPPJOB_DETAIL> records;
  // The second argument selects the source: true reads the jobinfo elements, false the
  // jobcompletion_info ones. Both calls fill the same vector, so the second must merge into the
  // records of the first and not clear them.
  ASSERT_EQ(filter->fetchJobDetail(&records, true), 0u);
  ASSERT_EQ(filter->fetchJobDetail(&records, false), 0u);
  ASSERT_EQ(records.size(), 3u);  // job-b is queued and completed: one record

  const tagPPJOB_DETAIL& a = records[0];
  EXPECT_STREQ(a.jobId, "Job-A");
  EXPECT_STREQ(a.jobName, "Poster");
  EXPECT_STREQ(a.userName, "ana");
  EXPECT_STREQ(a.computerName, "ws1");
  EXPECT_STREQ(a.jobDescription, "desc");
  // The unary plus hands the macro a copy of the number instead of a reference to the field inside
  // the record.
  EXPECT_EQ(+a.impressionNum, 3u);
  EXPECT_EQ(+a.jobCopies, 2u);
  EXPECT_EQ(+a.jobDataSize, 123456u);
  EXPECT_STREQ(a.inputbin, "roll1");
  EXPECT_STREQ(a.papertype, "plain");
  EXPECT_STREQ(a.customPapertype, "c1");
  EXPECT_STREQ(a.hostselectedPaperType, "h1");
  EXPECT_STREQ(a.papersize, "A1");
  EXPECT_EQ(+a.papersizeCustomWidth, 594u);
  EXPECT_EQ(+a.papersizeCustomHeight, 841u);
  EXPECT_STREQ(a.paperOrient, "portrait");
  EXPECT_STREQ(a.jobPrintQuality, "fine");
  EXPECT_STREQ(a.jobPrintPurpose, "photo");
  EXPECT_STREQ(a.jobProgress, "printing");
  EXPECT_STREQ(a.state, "active");
  EXPECT_STREQ(a.reason, "none");
  EXPECT_STREQ(a.sheetStatus, "feeding");
  EXPECT_EQ(+a.completeImpression, 1u);
  EXPECT_STREQ(a.printStartDatetime, "2026-12-19T10:00:00");
  EXPECT_EQ(+a.estimateTimePage, 90u);
  EXPECT_STREQ(a.inputbinLogicalName, "Roll_Upper");

  EXPECT_STREQ(records[1].jobId, "JOB-B");  // the completion copied its own spelling
  // The completion has no job name, so the queued one is kept, while its status "completed"
  // replaces the earlier progress "queued".
  EXPECT_STREQ(records[1].jobName, "Plan");
  EXPECT_STREQ(records[1].jobProgress, "completed");
  EXPECT_STREQ(records[2].jobId, "Job-C");
  // With no jobinfo to take a name from, the field must be an empty string, not leftover bytes.
  EXPECT_STREQ(records[2].jobName, "");
  EXPECT_STREQ(records[2].jobProgress, "cancelled");
}

TEST(JobDetail, TextsThatDoNotFitAndBadNumbersFail) {
  struct Case {
    std::string fragment;
    unsigned result;
  };
  // Result 1 means a text does not fit and 8 that a number cannot be read. A name of 255
  // characters passes and one of 256 fails, since the terminator takes a byte as well. An empty
  // number element is accepted, whereas "two" and "-1" are refused.
  const Case cases[] = {
      {"<qolt:jobinfo jobID='a'><qolt:jobname>" + std::string(256, 'n') + "</qolt:jobname></qolt:jobinfo>",
       1},
      {"<qolt:jobinfo jobID='a'><qolt:jobname>" + std::string(255, 'n') + "</qolt:jobname></qolt:jobinfo>",
       0},
      {"<qolt:jobinfo jobID='a'><qolt:jobprogress_detail><qolt:reason>" + std::string(64, 'r') +
           "</qolt:reason></qolt:jobprogress_detail></qolt:jobinfo>",
       1},
      {"<qolt:jobinfo jobID='" + std::string(32, 'i') + "'/>", 1},
      {"<qolt:jobinfo jobID='a'><qolt:jobcopies>two</qolt:jobcopies></qolt:jobinfo>", 8},
      {"<qolt:jobinfo jobID='a'><qolt:jobcopies></qolt:jobcopies></qolt:jobinfo>", 0},
      {"<qolt:jobinfo jobID='a'><qolt:estimate_time_page>-1</qolt:estimate_time_page></qolt:jobinfo>", 8},
  };
  for (const Case& c : cases) {
    Linked<CJobDetailFilter> filter(c.fragment);
    std::vector<tagPPJOB_DETAIL> records;
    // Only the first 80 characters are printed on failure, as some fragments hold hundreds of
    // filler characters.
    EXPECT_EQ(filter->fetchJobDetail(&records, true), c.result) << c.fragment.substr(0, 80);
  }
  Linked<CJobDetailFilter> filter(kDetails);
  EXPECT_EQ(filter->fetchJobDetail(nullptr, true), 6u);
}

TEST(JobDetail, ListedIdsAndTheExpectedResponseCheck) {
  Linked<CJobDetailFilter> filter(kDetails);
  std::string listed;
  ASSERT_EQ(filter->get(&listed), 0u);
  // The text joins ids from jobinfo and jobcompletion_info with commas and no spaces. In byte
  // order capitals precede small letters: 'O' sorts before 'o', so JOB-B precedes Job-A, and job-b
  // comes last. Unlike fetchJobDetail, this list keeps JOB-B and job-b apart.
  EXPECT_EQ(listed, "JOB-B,Job-A,Job-C,job-b");  // unique, byte order
  EXPECT_EQ(filter->get(nullptr), 6u);

  const char ids[2][32] = {"Job-A", "job-b"};
  // The check returns 1 when the ids of the expectation are found in the comma-separated text,
  // here both Job-A and job-b.
  JobDetailExpectation both{ids, 2};
  EXPECT_EQ(expectedJobDetailRespCallback(listed.c_str(), 0, &both), 1u);
  const char other[1][32] = {"JOB-A"};  // exact comparison
  JobDetailExpectation caseDiffers{other, 1};
  EXPECT_EQ(expectedJobDetailRespCallback(listed.c_str(), 0, &caseDiffers), 0u);
  // A count of 0 expects nothing, so even an empty text satisfies it.
  JobDetailExpectation none{ids, 0};
  EXPECT_EQ(expectedJobDetailRespCallback("", 0, &none), 1u);
  // A null text or a null expectation counts as not matched and gives 0.
  EXPECT_EQ(expectedJobDetailRespCallback(nullptr, 0, &both), 0u);
  EXPECT_EQ(expectedJobDetailRespCallback("a", 0, nullptr), 0u);

  // The string still holds the ids of the earlier answer, so this shows that get replaces the
  // content even when there is nothing to list.
  Linked<CJobDetailFilter> empty("<qolt:status>idle</qolt:status>");
  ASSERT_EQ(empty->get(&listed), 0u);
  EXPECT_EQ(listed, "");
}

// The ids j0 to j1999 are all different, so each needs its own record; the size check would show
// any wrongly joined or dropped.
TEST(JobDetail, ManyJobsGiveOneRecordEach) {
  std::string many;
  for (int i = 0; i < 2000; ++i)
    many += "<qolt:jobinfo jobID='j" + std::to_string(i) + "'><qolt:jobname>n</qolt:jobname></qolt:jobinfo>";
  Linked<CJobDetailFilter> filter(many);
  std::vector<tagPPJOB_DETAIL> records;
  ASSERT_EQ(filter->fetchJobDetail(&records, true), 0u);
  EXPECT_EQ(records.size(), 2000u);
}

}  // namespace velmora::pipsprint::test
