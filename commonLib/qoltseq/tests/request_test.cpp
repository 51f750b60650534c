// Requests: bidi and host job id per operation type, conversion into command records.

#include "qoltseq/request.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace velmora::qoltseq::test {

namespace {

// Looks at the top level only and compares names exactly, case included.
const tagXmlElemKeyValue* findTop(const _tagCmdSpec* spec, const char* name) {
  for (uint32_t i = 0; i < spec->paramSetNum; ++i) {
    if (strcmp(spec->pParamSet[i].pName, name) == 0) return &spec->pParamSet[i];
  }
  return nullptr;
}

// Expected bidi setting of every type 0..26.
constexpr uint32_t kBidi[27] = {2, 2, 0, 0, 0, 0, 1, 1, 1, 0, 1, 1, 1, 2,
                                0, 2, 2, 2, 2, 2, 0, 0, 0, 0, 0, 2, 2};

// The table value decides two elements. With 0 the start step carries qolt:bidi "1" and no job id;
// with 1 it carries qolt:bidi "0" and the host job id; with 2 it has neither. The body step never
// carries qolt:bidi, but keeps the job id for the types with 1.
TEST(Request, BidiAndHostJobIdForEveryType) {
  for (uint32_t type = 0; type < 27; ++type) {
    SCOPED_TRACE(type);
    for (E_QOLTSEQ_STEP step : {QOLTSEQ_STEP_START, QOLTSEQ_STEP_BODY}) {
      CSimpleRequest request("media", static_cast<E_QOLTOP_TYPE>(type), "", step);
      EXPECT_EQ(request.getBidiSetting(), kBidi[type]);
      cmdspec_autoptr holder;
      const _tagCmdSpec* spec = request.get(&holder);
      ASSERT_NE(spec, nullptr);
      const tagXmlElemKeyValue* bidi = findTop(spec, "qolt:bidi");
      const tagXmlElemKeyValue* jobId = findTop(spec, "qolt:jobID");
      if (step == QOLTSEQ_STEP_START && kBidi[type] != 2) {
        ASSERT_NE(bidi, nullptr);
        EXPECT_STREQ(bidi->pValue, kBidi[type] == 0 ? "1" : "0");
      } else {
        EXPECT_EQ(bidi, nullptr);
      }
      if (kBidi[type] == 1) {
        ASSERT_NE(jobId, nullptr);
        char expected[16];
        // The id is padded with zeros to eight digits, so 101 would read "00000101". The record
        // and getJobId must give the same text.
        snprintf(expected, sizeof(expected), "%08u", request.getHostJobId());
        EXPECT_STREQ(jobId->pValue, expected);
        EXPECT_EQ(request.getJobId(), expected);
      } else {
        EXPECT_EQ(jobId, nullptr);
        EXPECT_EQ(request.getJobId(), "");
      }
    }
  }
}

// An id set by hand replaces the generated one. The record has a fixed order that doesn't follow
// the calls: job id, bidi, description, then qolt:format before x:custom, although x:custom was
// added first.
TEST(Request, SetJobIdOverridesHostJobIdAndStandsFirst) {
  CSimpleRequest request("media", QOLTOP_SEND_DATA, "desc", QOLTSEQ_STEP_START);
  request.addParam("x:custom", "1");
  request.addParam("qolt:format", "tar");
  // Empty and null ids are refused, and the request stays usable for the valid one that follows.
  EXPECT_FALSE(request.setJobId(""));
  EXPECT_FALSE(request.setJobId(nullptr));
  ASSERT_TRUE(request.setJobId("123"));
  EXPECT_EQ(request.getJobId(), "123");
  cmdspec_autoptr holder;
  const _tagCmdSpec* spec = request.get(&holder);
  ASSERT_NE(spec, nullptr);
  // The unary plus makes a copy of the packed field, because the assertion takes its arguments by
  // reference and a packed field can't be bound to one.
  ASSERT_EQ(+spec->paramSetNum, 5u);
  EXPECT_STREQ(spec->pParamSet[0].pName, "qolt:jobID");
  EXPECT_STREQ(spec->pParamSet[0].pValue, "123");
  EXPECT_STREQ(spec->pParamSet[1].pName, "qolt:bidi");
  EXPECT_STREQ(spec->pParamSet[2].pName, "qolt:job_description");
  EXPECT_EQ(+spec->pParamSet[2].cdata, 1u);
  EXPECT_STREQ(spec->pParamSet[3].pName, "qolt:format");
  EXPECT_STREQ(spec->pParamSet[4].pName, "x:custom");
  EXPECT_STREQ(spec->service, "media");
  // The operation name depends on the step as well as the type: sending data at the start step
  // goes out as "StartJob".
  EXPECT_STREQ(spec->operation, "StartJob");
}

// The step is looked at when the record is built, not when the parameter is added, so one request
// yields a start record with the authentication element and a body record without it.
TEST(Request, AuthParamsOnlyAtStart) {
  CSimpleRequest request("media", QOLTOP_TEST_PRINT, "", QOLTSEQ_STEP_START);
  request.addAuthParam(node_t("vzq:auth", "secret-token"));
  cmdspec_autoptr start;
  EXPECT_NE(findTop(request.get(&start), "vzq:auth"), nullptr);
  request.setStep(QOLTSEQ_STEP_BODY);
  cmdspec_autoptr body;
  EXPECT_EQ(findTop(request.get(&body), "vzq:auth"), nullptr);
}

// Texts too long for their record field make the conversion fail with null; they are not cut
// short. A service of 255 characters passes and one of 256 doesn't.
TEST(Request, RecordFieldsBounds) {
  const std::string longService(256, 's');
  CSimpleRequest tooLong(longService.c_str(), QOLTOP_GET_STATUS, "", QOLTSEQ_STEP_START);
  cmdspec_autoptr holder;
  EXPECT_EQ(tooLong.get(&holder), nullptr);
  // The cast gives the null argument its type. Without a holder there is no record.
  EXPECT_EQ(tooLong.get(static_cast<cmdspec_autoptr*>(nullptr)), nullptr);

  const std::string fits(255, 's');
  CSimpleRequest ok(fits.c_str(), QOLTOP_GET_STATUS, "", QOLTSEQ_STEP_START);
  cmdspec_autoptr holder2;
  EXPECT_NE(ok.get(&holder2), nullptr);

  CSimpleRequest path("media", QOLTOP_RESOURCE_SEND, "", QOLTSEQ_STEP_BODY);
  // The setter accepts a path of 512 characters; the length is checked only when the record is
  // built. The same request converts once a shorter path replaces it.
  ASSERT_TRUE(path.setAppDataPath(std::string(512, 'p').c_str(), 0));
  cmdspec_autoptr holder3;
  EXPECT_EQ(path.get(&holder3), nullptr);
  ASSERT_TRUE(path.setAppDataPath("/tmp/data.bin", 0));
  cmdspec_autoptr holder4;
  const _tagCmdSpec* spec = path.get(&holder4);
  ASSERT_NE(spec, nullptr);
  EXPECT_STREQ(spec->appDataPath, "/tmp/data.bin");
  // A chunk size of 0 given with a path comes out as 1, whereas a record without a path keeps 0.
  EXPECT_EQ(+spec->appDataChunkSize, 1u);
}

// Changing the caller's buffer to 9 after the call leaves the record at 1, since the request holds
// its own copy.
TEST(Request, AppDataIsCopiedAndLent) {
  CSimpleRequest request("media", QOLTOP_RESOURCE_SEND, "", QOLTSEQ_STEP_BODY);
  unsigned char bytes[] = {1, 2, 3};
  ASSERT_TRUE(request.copyAppData(bytes, 3));
  bytes[0] = 9;
  cmdspec_autoptr holder;
  const _tagCmdSpec* spec = request.get(&holder);
  ASSERT_NE(spec, nullptr);
  ASSERT_EQ(+spec->appDataSize, 3u);
  EXPECT_EQ(+spec->pAppData[0], 1);
  EXPECT_STREQ(spec->appDataPath, "");
  EXPECT_EQ(+spec->appDataChunkSize, 0u);
  // A null pointer is accepted whatever the size, and clears the data copied earlier.
  EXPECT_TRUE(request.copyAppData(nullptr, 5));
  cmdspec_autoptr holder2;
  const unsigned char* lent = request.get(&holder2)->pAppData;  // packed field: copy first
  EXPECT_EQ(lent, nullptr);
}

// A valid host job id lies above 100 and is not 12345678; generated ids also stay below 100000000,
// which fits the eight digits of the record. Asking repeatedly gives the same id until
// refreshHostJobId moves it on.
TEST(Request, HostJobIds) {
  CSimpleRequest request("media", QOLTOP_SEND_DATA, "", QOLTSEQ_STEP_START);
  EXPECT_FALSE(request.validJobId(100));
  EXPECT_FALSE(request.validJobId(12345678));
  EXPECT_TRUE(request.validJobId(101));
  const uint32_t first = request.getHostJobId();
  EXPECT_TRUE(request.validJobId(first));
  EXPECT_LT(first, 100000000u);
  request.refreshHostJobId();
  // Moving on skips the excluded number: 12345677 is followed by 12345679, any other id here by
  // the next one.
  EXPECT_EQ(request.getHostJobId(), first + 1 == 12345678u ? first + 2 : first + 1);

  CSimpleRequest second("media", QOLTOP_SEND_DATA, "", QOLTSEQ_STEP_BODY);
  CSimpleRequest third("media", QOLTOP_SEND_DATA, "", QOLTSEQ_STEP_BODY);
  // addTail appends at the end of the chain, so third follows second and not the head. Requests in
  // a chain share the head's host job id, which keeps them in one job.
  request.addTail(&second);
  request.addTail(&third);
  EXPECT_EQ(request.getNext(), &second);
  EXPECT_EQ(second.getNext(), &third);
  EXPECT_EQ(third.getHostJobId(), request.getHostJobId());

  // An id moved on before it was ever asked for is drawn first, then moved on: still a valid id,
  // and the one every later question gets.
  CSimpleRequest unasked("media", QOLTOP_SEND_DATA, "", QOLTSEQ_STEP_START);
  unasked.refreshHostJobId();
  const uint32_t moved = unasked.getHostJobId();
  EXPECT_TRUE(unasked.validJobId(moved));
  EXPECT_EQ(unasked.getHostJobId(), moved);
}

// The copy keeps service, operation, job id and the description element, but drops parameters
// added with addParam. The caller owns it, hence the unique_ptr.
TEST(Request, ThinReplicationCarriesJobIdOnly) {
  CSimpleRequest request("print", QOLTOP_TEST_PRINT, "desc", QOLTSEQ_STEP_BODY);
  request.addParam("qolt:format", "x");
  request.setJobId("77");
  std::unique_ptr<CRequest> copy(request.ThinReplication());
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->getService(), "print");
  EXPECT_EQ(copy->getOperation(), QOLTOP_TEST_PRINT);
  EXPECT_EQ(copy->getJobId(), "77");
  // findParam returns an index, and the size of the parameter list stands for not found. A null
  // name counts as not found.
  EXPECT_EQ(copy->findParam("qolt:format"), copy->getParams().size());
  EXPECT_LT(copy->findParam("qolt:job_description"), copy->getParams().size());
  EXPECT_EQ(request.findParam(nullptr), request.getParams().size());
}

}  // namespace

}  // namespace velmora::qoltseq::test
