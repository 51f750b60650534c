// The search option presenter against a recording dialog: opening state, the OK button's rule,
// and what OK stores for each name type.
#include <gtest/gtest.h>

#include <string>

#include "Logger/test_logger.h"
#include "console/presenters/SearchOptionPresenter.h"
#include "console/testing/RecordingPrinterManagementViews.h"

namespace velmora::console::test {
namespace {

// A dialog without a window: setters store what the presenter sends, getters hand back the fields,
// so a test types by assigning to them. The initial values differ from the expected ones where
// they can, so a call left out by the presenter shows up.
class RecordingSearchOption : public ISearchOptionDelegate {
 public:
  void setPresenter(CSearchOptionPresenter* p) override { presenter = p; }
  void setCommunityName(const std::string* name) override { field = name ? *name : ""; }
  std::string getCommunityName() override { return field; }
  void setCommunityNameType(int t) override { type = t; }
  int getCommunityNameType() override { return type; }
  void setLimitTextCommunityName(uint32_t length) override { limit = length; }
  void UpdateEdtCommunityName(bool enable) override { fieldEnabled = enable; }
  void UpdateButtonOK(bool enable) override { okEnabled = enable; }

  CSearchOptionPresenter* presenter = nullptr;
  std::string field = "untouched";
  int type = -1;
  uint32_t limit = 0;
  bool fieldEnabled = true, okEnabled = false;
};

TEST(SearchOption, OpeningShowsTheStoredChoice) {
  struct Case {
    std::string stored;
    int type;
    bool fieldEnabled;
  };
  // An empty stored name means type 0 with the field locked; any text means type 1 with the field
  // open. OK is on in both, since neither is type 1 without text.
  for (const Case& c : {Case{"", 0, false}, Case{"lab-community", 1, true}}) {
    std::string name = c.stored;
    RecordingSearchOption dialog;
    CSearchOptionPresenter presenter(&dialog, &name);
    EXPECT_EQ(dialog.presenter, &presenter);
    // These steps are separate calls: the first fills the dialog, the next two derive the enabled
    // states from what it then holds.
    presenter.NeedInitialize();
    presenter.NeedUpdateEdtCommunityName();
    presenter.NeedUpdateButtonOK();
    EXPECT_EQ(dialog.type, c.type);
    EXPECT_EQ(dialog.field, c.stored);
    EXPECT_EQ(dialog.limit, 255u);
    EXPECT_EQ(dialog.fieldEnabled, c.fieldEnabled);
    EXPECT_TRUE(dialog.okEnabled);
  }
}

TEST(SearchOption, AnOwnNameNeedsTextAndOkStoresWhatTheTypeSays) {
  struct Case {
    int type;
    std::string field;
    bool okEnabled;
    std::string stored;
    const char* counter;
  };
  // Type 0 stores an empty name even if text is left in the field, so the next opening shows type
  // 0 again.
  const Case cases[] = {
      {1, "", false, "", "SearchOptionSpecified"},
      {1, "x", true, "x", "SearchOptionSpecified"},
      {0, "still typed", true, "", "SearchOptionDefault"},
  };
  for (const Case& c : cases) {
    // A value no case expects, so an OK that writes nothing is noticed.
    std::string name = "before";
    RecordingSearchOption dialog;
    velmora::console::testing::RecordingUsage usage;
    CSearchOptionPresenter presenter(&dialog, &name, &usage);
    // Set after the construction and without NeedInitialize, which would put the stored choice in
    // their place.
    dialog.type = c.type;
    dialog.field = c.field;
    presenter.NeedUpdateButtonOK();
    EXPECT_EQ(dialog.okEnabled, c.okEnabled) << c.type << " '" << c.field << "'";
    // Called even where the button is off; the handler stores the empty text and does not repeat
    // the button's rule.
    presenter.OnBnClickedOk();
    EXPECT_EQ(name, c.stored);
    EXPECT_EQ(usage.counters, std::vector<std::string>{c.counter});
  }
}

TEST(SearchOption, OkWithoutATextToWriteIsLogged) {
  velmora::logger::test::ScopedTestLogger log;
  RecordingSearchOption dialog;
  // No string to write to and no usage recorder: OK has to get by without either and leave a log
  // record.
  CSearchOptionPresenter presenter(&dialog, nullptr);
  presenter.OnBnClickedOk();
  EXPECT_TRUE(log.logged("m_pCommunityName is NULL."));
}

}  // namespace
}  // namespace velmora::console::test
