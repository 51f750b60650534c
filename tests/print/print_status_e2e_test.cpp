// PPGetStatusInfo and its siblings through the real transport to the simulated sample fleet.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "print_plugin.h"

namespace velmora::print::test {

using velmora::simulator::Fault;
using velmora::simulator::FaultKind;

namespace {

// Asks the print-status plug-in for records of simulated printers and checks the record, the flags
// written back and the result code. Calls mostly go through status(), which frees the last record,
// makes a config for the named printer and keeps the new record in info, so a test may read info
// only until its next call. setPrint and injectFault shape the printer's answer and must come
// before the call they are meant for.
class PrintStatus : public PrintFleet {
 protected:
  // Changes the "print" state of a printer.
  void setPrint(const char* name, const std::function<void(nlohmann::json&)>& change) {
    printer(name).update([&](velmora::simulator::PrinterProfile& p) { change(p.services["print"]); });
  }

  // PPGetStatusInfo; info is released by the fixture.
  unsigned status(const char* name, unsigned int flags, unsigned int* outFlags = nullptr) {
    // Without this, a second call in one test would overwrite the only pointer to the earlier
    // record.
    release();
    const tagPipsConfig c = config(name);
    unsigned int f = flags;
    const unsigned r = plugin.PPGetStatusInfo(&c, &info, &f);
    if (outFlags) *outFlags = f;
    return r;
  }

  void release() {
    if (info) plugin.PPReleaseStatusInfo(info);
    // Nulling the pointer keeps a later release, such as the one in TearDown, from freeing the
    // same record again.
    info = nullptr;
  }

  // Runs before the fixture's members are destroyed, so the plug-in is still there to release the
  // record.
  void TearDown() override { release(); }

  tagPPStatusInfo* info = nullptr;
};

}  // namespace

TEST_F(PrintStatus, IdlePrinterGivesEveryItemOfItsProfile) {
  unsigned int flags = 0;
  ASSERT_EQ(status("sim-lab-1", 0x3F, &flags), 0u);
  // All six bits of 0x3F are asked and the detail list is 0x2, so 0x3D is expected back.
  EXPECT_EQ(flags, 0x3Fu & ~PP_GET_STATUS_STATUSDETAILLIST);  // no detail list in the profile
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->pStatus, "idle");
  // The unary plus makes a temporary value, so the macro, which takes its arguments by reference,
  // does not bind to the record's field itself.
  EXPECT_EQ(+info->pStatusDetailListItem, nullptr);

  // Counts are asserted before indexing, so a short array ends the test instead of being read past
  // its end.
  ASSERT_EQ(+info->markerInfoNum, 4u);
  EXPECT_STREQ(info->pMarkerInfoItem[2].pModel, "VZ-INK-Y");
  EXPECT_STREQ(info->pMarkerInfoItem[2].pColor, "yellow");
  EXPECT_STREQ(info->pMarkerInfoItem[2].pIcon, "ink_yellow");
  EXPECT_EQ(+info->pMarkerInfoItem[2].capacity, 700u);
  EXPECT_EQ(+info->pMarkerInfoItem[2].level, 47);
  EXPECT_STREQ(info->pMarkerInfoItem[2].pTca, "Y1");
  EXPECT_EQ(+info->pMarkerInfoItem[2].order, 3u);

  ASSERT_EQ(+info->currentPaperTypeNum, 2u);
  EXPECT_STREQ(info->pCurrentPaperType[1].pElement, "photo_glossy");
  EXPECT_STREQ(info->pCurrentPaperType[1].pAttribute, "psheet1");
  ASSERT_EQ(+info->currentCustomPaperTypeNum, 1u);
  EXPECT_STREQ(info->pCurrentCustomPaperType[0].pElement, "custom-media-type-velmora-A1");
  EXPECT_STREQ(info->pCurrentCustomPaperType[0].pAttribute, "proll1");

  ASSERT_EQ(+info->inputbinStatusNum, 2u);
  const tagPPInputbinStatusItem& roll = info->pInputbinStatusItem[0];
  EXPECT_STREQ(roll.pPhysicalInputbin, "proll1");
  // The positions are NUL-terminated strings in a row, closed by an empty one; a plain string
  // compare would stop after the first. The 17 bytes are 8 + 1 for "detected", 6 + 1 for "center"
  // and the closing NUL.
  EXPECT_EQ(std::memcmp(roll.pDetectionPosition, "detected\0center\0\0", 17), 0);
  EXPECT_STREQ(roll.pDetectedOrientation, "portrait");
  EXPECT_EQ(+roll.lingerPercent, 80);
  EXPECT_EQ(+roll.lingerLength, 36000);
}

TEST_F(PrintStatus, SamplePrintersPrintingInErrorAndOutOfPaper) {
  ASSERT_EQ(status("sim-lab-3", PP_GET_STATUS_STATUS | PP_GET_STATUS_MARKERINFO), 0u);
  EXPECT_STREQ(info->pStatus, "printing");
  EXPECT_EQ(+info->pMarkerInfoItem[1].level, 12);

  unsigned int flags = 0;
  ASSERT_EQ(status("sim-lab-4", 0x3, &flags), 0u);
  EXPECT_EQ(flags, 0x3u);
  EXPECT_STREQ(info->pStatus, "error");
  ASSERT_EQ(+info->statusDetailListNum, 3u);
  const tagPPStatusDetailListItem& error = info->pStatusDetailListItem[0];
  EXPECT_EQ(+error.itemId, 1u);
  // Severity arrives as hexadecimal text: 2 * 16 = 32 here, 3 * 16 = 48 for the warning below.
  EXPECT_EQ(+error.severity, 32u);  // "20"
  EXPECT_STREQ(error.pSummary, "InkEmpty");
  EXPECT_EQ(+error.errorCode, 0xE0A1u);
  EXPECT_EQ(+error.suffixCode, 3u);
  ASSERT_EQ(+error.additionalInkNum, 2u);
  EXPECT_STREQ(error.ppAdditionalInk[1], "light_cyan");
  const tagPPStatusDetailListItem& warning = info->pStatusDetailListItem[2];
  EXPECT_EQ(+warning.severity, 48u);  // "30"
  EXPECT_EQ(+warning.errorCode, 0x2102u);
  ASSERT_EQ(+warning.additionalInkNum, 1u);
  EXPECT_STREQ(warning.ppAdditionalInk[0], "magenta");
  EXPECT_EQ(+info->pStatusDetailListItem[1].ppAdditionalInk, nullptr);

  ASSERT_EQ(status("sim-lab-5", 0x3F, &flags), 0u);
  // Six items are asked and four come back; an item without data only loses its bit, and the call
  // still returns 0.
  EXPECT_EQ(flags, PP_GET_STATUS_STATUS | PP_GET_STATUS_STATUSDETAILLIST | PP_GET_STATUS_CURRENTPAPERTYPE |
                       PP_GET_STATUS_INPUTBINSTATUS);
  EXPECT_STREQ(info->pStatusDetailListItem[0].pSummary, "PaperEmpty");
  ASSERT_EQ(+info->inputbinStatusNum, 2u);
  EXPECT_STREQ(info->pInputbinStatusItem[1].pPhysicalInputbin, "proll2");
  // Same layout with an empty second string: 11 letters, their NUL, the NUL of the empty string
  // and the closing one make 14 bytes.
  EXPECT_EQ(std::memcmp(info->pInputbinStatusItem[1].pDetectionPosition, "paper_empty\0\0\0", 14), 0);
  EXPECT_EQ(+info->pInputbinStatusItem[1].lingerLength, 0);
  ASSERT_EQ(+info->currentPaperTypeNum, 2u);
  EXPECT_STREQ(info->pCurrentPaperType[1].pElement, "");  // the empty bin: still listed
}

TEST_F(PrintStatus, FlagRules) {
  // Flags 0: refused, nothing sent.
  const tagPipsConfig c = config("sim-lab-1");
  unsigned int zero = 0;
  EXPECT_EQ(plugin.PPGetStatusInfo(&c, &info, &zero), 6u);
  EXPECT_EQ(printer("sim-lab-1").receivedCount("print", "GetStatus"), 0u);
  EXPECT_EQ(plugin.PPGetStatusInfo(nullptr, &info, &zero), 6u);

  // An unknown bit alone: one GetStatus, an empty record, out flags 0.
  unsigned int flags = 0;
  // 0x40 is the first bit above 0x3F. The refused calls left the request count at 0, so the 1
  // expected below belongs to this call.
  ASSERT_EQ(status("sim-lab-1", 0x40, &flags), 0u);
  EXPECT_EQ(flags, 0u);
  EXPECT_EQ(+info->pStatus, nullptr);
  EXPECT_EQ(+info->pMarkerInfoItem, nullptr);
  EXPECT_EQ(printer("sim-lab-1").receivedCount("print", "GetStatus"), 1u);

  // An empty status: missing flag, success.
  setPrint("sim-lab-1", [](nlohmann::json& p) { p["status"] = ""; });
  ASSERT_EQ(status("sim-lab-1", 0x5, &flags), 0u);
  EXPECT_EQ(flags, 0x4u);
  EXPECT_EQ(+info->pStatus, nullptr);

  // No "qolt:status" while it is asked: 8 and no record, even though the inks were there.
  setPrint("sim-lab-1", [](nlohmann::json& p) { p["status"] = nullptr; });
  EXPECT_EQ(status("sim-lab-1", 0x5, &flags), 8u);
  EXPECT_EQ(info, nullptr);
  EXPECT_EQ(flags, 0u);
  ASSERT_EQ(status("sim-lab-1", 0x4, &flags), 0u);  // not asked: fine
  EXPECT_EQ(flags, 0x4u);

  // An empty detail list: missing flag.
  setPrint("sim-lab-1", [](nlohmann::json& p) { p["status_details"] = nlohmann::json::array(); });
  // The status is still null from the step before, so asking for 0x1 as well would fail with 8.
  ASSERT_EQ(status("sim-lab-1", 0x2, &flags), 0u);
  EXPECT_EQ(flags, 0u);

  // A code that is not hexadecimal fails the whole export.
  setPrint("sim-lab-4", [](nlohmann::json& p) { p["status_details"][1]["error_code"] = "23G0"; });
  // G is no hexadecimal digit. The bad code sits in the second detail, yet neither the valid first
  // one nor the status is handed out.
  EXPECT_EQ(status("sim-lab-4", 0x3, &flags), 8u);
  EXPECT_EQ(info, nullptr);
  EXPECT_EQ(flags, 0u);
}

TEST_F(PrintStatus, FailingExchangesReturnTheirCode) {
  unsigned int flags = 0;
  printer("sim-lab-1").injectFault(Fault{FaultKind::Ng, "print", "GetStatus", 0, "Suspended", 0, 1});
  // A refusal by the printer has its own code, 20, apart from the 8 for an answer that cannot be
  // used.
  EXPECT_EQ(status("sim-lab-1", 0x1, &flags), 20u);
  EXPECT_EQ(info, nullptr);
  EXPECT_EQ(flags, 0u);

  printer("sim-lab-1").injectFault(Fault{FaultKind::Malformed, "print", "GetStatus", 0, "", 0, 1});
  EXPECT_EQ(status("sim-lab-1", 0x1, &flags), 8u);
  EXPECT_EQ(info, nullptr);

  // An answer beyond the transport's limit is refused.
  setenv("VELMORA_PICOTT_MAX_ANSWER_BYTES", "1048576", 1);
  // 4u << 20 is 4 MiB, four times the 1 MiB limit set above.
  printer("sim-lab-1").injectFault(Fault{FaultKind::Oversized, "print", "GetStatus", 0, "", 4u << 20, 1});
  EXPECT_EQ(status("sim-lab-1", 0x1, &flags), 8u);
  EXPECT_EQ(info, nullptr);
  // The environment belongs to the whole process, so a limit left set would also apply to tests
  // that run later in it.
  unsetenv("VELMORA_PICOTT_MAX_ANSWER_BYTES");

  printer("sim-lab-1").injectFault(Fault{FaultKind::Drop, "print", "GetStatus", 0, "", 0, 1});
  EXPECT_NE(status("sim-lab-1", 0x1, &flags), 0u);
  EXPECT_EQ(info, nullptr);

  fleet.printer("sim-lab-2").stop();
  EXPECT_NE(status("sim-lab-2", 0x1, &flags), 0u);
  EXPECT_EQ(info, nullptr);
  EXPECT_EQ(flags, 0u);
  // The fixture's release() skips null, so releasing null has to be tried directly.
  EXPECT_EQ(plugin.PPReleaseStatusInfo(nullptr), 0u);
}

TEST_F(PrintStatus, HostileAnswersEndInResultCodes) {
  struct Case {
    const char* what;
    std::function<void(nlohmann::json&)> change;
    unsigned int flags;
    unsigned result;
  };
  // 1 MiB of text. The "long texts" case captures it by reference, so it must outlive the table.
  const std::string longText(1 << 20, 'x');
  const Case cases[] = {
      {"many details",
       [](nlohmann::json& p) {
         nlohmann::json details = nlohmann::json::array();
         for (int i = 0; i < 5000; ++i) details.push_back({{"id", i}, {"severity", "2"}, {"summary", "w"}});
         p["status_details"] = details;
       },
       0x2, 0},
      {"long texts",
       [&](nlohmann::json& p) {
         // Three copies make more than 3 MiB of text and must still succeed, which would not fit
         // the 1 MiB limit the test above sets for itself.
         p["status"] = longText;
         p["markers"] = {{{"model", longText}, {"color", longText}}};
       },
       0x5, 0},
      {"pairs without their attribute",
       [](nlohmann::json& p) {
         p["physical_inputbins"] = nlohmann::json::array();
         p["extra_status"] = {
             {{"name", "qolt:currentpapertype"}, {"value", "plain"}},
             {{"name", "qolt:inputbin_status"},
              {"children", {{{"name", "qolt:item"}, {"children", {{{"name", "qolt:detection"}}}}}}}}};
       },
       0x18, 0},
      {"level not a number", [](nlohmann::json& p) { p["markers"][0]["level"] = "half"; }, 0x4, 8},
      {"capacity too large", [](nlohmann::json& p) { p["markers"][0]["capacity"] = "99999999999"; }, 0x4, 8},
      {"linger not a number", [](nlohmann::json& p) { p["physical_inputbins"][0]["linger_length"] = "12m"; },
       0x10, 8},
  };
  for (const Case& c : cases) {
    fleet.printer("sim-lab-1").update([&](velmora::simulator::PrinterProfile& p) {
      // Each case starts again from the sample state. Otherwise the level "half" would still be
      // there in the capacity case, which would then return 8 for the wrong reason.
      p.services["print"] = velmora::simulator::sampleServiceState("sim-lab-1", "print");
      c.change(p.services["print"]);
    });
    unsigned int flags = 0;
    EXPECT_EQ(status("sim-lab-1", c.flags, &flags), c.result) << c.what;
    if (c.result == 0) {
      EXPECT_NE(info, nullptr) << c.what;
    } else {
      EXPECT_EQ(info, nullptr) << c.what;
    }
  }
}

}  // namespace velmora::print::test
