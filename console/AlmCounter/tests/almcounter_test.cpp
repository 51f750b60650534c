// The binding of the administration-utility plug-in (the real one beside the test, or a fixture
// that lacks one name) and the unbound usage-counter front.
#include <gtest/gtest.h>

#include "AlmCounter/AdmUtilLib.h"
#include "AlmCounter/AlmAdmin.h"
#include "Logger/test_logger.h"

namespace velmora::almcounter::test {

namespace {

#ifdef ALMCOUNTER_PARTIAL_PLUGIN
// The fixture lacks ALM_SetCount, the last name looked up. The other five are already bound when
// that lookup fails, so these null checks prove that they are cleared again.
TEST(AdmUtilBinding, APlugInLackingOneNameBindsNone) {
  CAdmUtilLib lib;
  EXPECT_FALSE(lib.Initialize("/opt/orvane/qelzovc.app"));
  EXPECT_FALSE(lib.IsBound());
  EXPECT_EQ(lib.m_pStartWebManual, nullptr);
  EXPECT_EQ(lib.m_pALM_Initialize, nullptr);
  EXPECT_EQ(lib.m_pALM_Terminate, nullptr);
  EXPECT_EQ(lib.m_pALM_CountUp, nullptr);
  EXPECT_EQ(lib.m_pALM_SetString, nullptr);
  EXPECT_EQ(lib.m_pALM_SetCount, nullptr);
}
#else
TEST(AdmUtilBinding, TheShippedPlugInBindsAllSixNames) {
  CAdmUtilLib lib;
  // Initialize only requires this path to be non-empty; the plug-in itself is located from the
  // module path.
  ASSERT_TRUE(lib.Initialize("/opt/orvane/qelzovc.app"));
  EXPECT_NE(lib.m_pStartWebManual, nullptr);
  EXPECT_NE(lib.m_pALM_Initialize, nullptr);
  EXPECT_NE(lib.m_pALM_Terminate, nullptr);
  EXPECT_NE(lib.m_pALM_CountUp, nullptr);
  EXPECT_NE(lib.m_pALM_SetString, nullptr);
  EXPECT_NE(lib.m_pALM_SetCount, nullptr);
  // Binding again starts from nothing and binds the same.
  ASSERT_TRUE(lib.Initialize("/opt/orvane/qelzovc.app"));
  lib.Terminate();
  EXPECT_FALSE(lib.IsBound());
  EXPECT_EQ(lib.m_pALM_SetCount, nullptr);
}

// Null and empty paths are both turned away before any load is tried.
TEST(AdmUtilBinding, WithoutAnApplicationPathNothingIsBound) {
  CAdmUtilLib lib;
  EXPECT_FALSE(lib.Initialize(nullptr));
  EXPECT_FALSE(lib.Initialize(""));
  EXPECT_FALSE(lib.IsBound());
}

// Each report is said in the debug log, which is the only place a count shows in this system.
TEST(AlmAdmin, TheFrontStaysUnboundAndEveryCountAnswersMinusOne) {
  velmora::logger::test::ScopedTestLogger logger;
  CAdmUtilLib lib;
  // The front is handed a binding that really works, so the -1 answers below come from the front
  // ignoring it and not from a plug-in that failed to load.
  ASSERT_TRUE(lib.Initialize("/opt/orvane/qelzovc.app"));
  CAlmAdmin* front = CAlmAdmin::GetInstance();
  EXPECT_EQ(front->Initialize(&lib, "1.3.0"), -1);
  EXPECT_EQ(front->CountUp("OpenOVC"), -1);
  EXPECT_EQ(front->SetString("StatusBarDisplay", "ON"), -1);
  EXPECT_EQ(front->SetCount("RegisterPrinter", 3), -1);
  // A null name or value also answers -1 but logs nothing, so the six calls leave just four lines
  // in the list below.
  EXPECT_EQ(front->CountUp(nullptr), -1);
  EXPECT_EQ(front->SetString("ModelName1", nullptr), -1);
  std::vector<std::string> said;
  for (const std::string& record : logger.records()) {
    said.push_back(velmora::logger::test::messageOf(record));
    // Field 1 of a record is its level.
    EXPECT_EQ(velmora::logger::test::fieldsOf(record).at(1), "d") << record;
  }
  EXPECT_EQ(said, (std::vector<std::string>{
                      "usage counting is off (version 1.3.0).",
                      "usage counter OpenOVC counted up: counting is off.",
                      "usage counter StatusBarDisplay set to ON: counting is off.",
                      "usage counter RegisterPrinter set to the number 3: counting is off."}));
}

// The front is one shared instance, but Initialize also leaves it unbound, so this result does not
// depend on which test ran first.
TEST(AlmAdmin, TerminateLogsItsOneDebugLine) {
  velmora::logger::test::ScopedTestLogger logger;
  EXPECT_EQ(CAlmAdmin::GetInstance()->Terminate(), 0);
  // Only the matching message is counted, so other records would not disturb the result.
  int lines = 0;
  for (const std::string& record : logger.records())
    if (velmora::logger::test::messageOf(record) == "m_pAdmUtil is NULL.") {
      ++lines;
      EXPECT_EQ(velmora::logger::test::fieldsOf(record).at(1), "d") << record;
    }
  EXPECT_EQ(lines, 1);
}
#endif

}  // namespace

}  // namespace velmora::almcounter::test
