// Starting a calibration: the launch URL decoded back to its request for every port type, the
// fed-medium check, and the failures that open no URL.
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "console/presenters/CommunicationCancel.h"
#include "console/testing/CalibTabFixture.h"
#include "waits.h"

namespace velmora::console::test {

using testing::CalibTab;
using testing::Row;
using testing::TestPrinter;

namespace {

using velmora::platform::AlertStyle;
using Query = std::map<std::string, std::string>;

// Turns each %XX into its byte and copies the rest, so "%2Fx" gives "/x". A plus sign stays a plus
// sign and is not read as a space. A percent sign without two characters after it is copied as it
// is, and one followed by no hex digit makes std::stoi throw.
std::string percentDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Collects 6 bits per character and puts out a byte whenever 8 are there. For "TQ==": T is 19 and
// Q is 16, so bits is 19 * 64 + 16 = 1232 with count 12; count drops to 4 and 1232 >> 4 = 77 gives
// "M". The 4 bits left over are padding and are dropped at the first equals sign.
std::string base64Decode(const std::string& text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '=') break;
    const size_t v = alphabet.find(c);
    EXPECT_NE(v, std::string::npos) << "not Base64: " << c;
    // Old bits are not cleared but shifted out at the top, which is well defined for an unsigned
    // type. At most 12 bits are pending at a time, and the mask below cuts the byte out of them.
    bits = (bits << 6) | static_cast<uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xff);
    }
  }
  return out;
}

// "qelzovc://launch?path=..&params=.." -> the query items, decoded.
Query queryOf(const std::string& url) {
  const std::string prefix = "qelzovc://launch?";
  // rfind() with position 0 can match only at the start, so this is a test for the prefix.
  EXPECT_EQ(url.rfind(prefix, 0), 0u) << url;
  Query items;
  std::string rest = url.substr(prefix.size());
  // The map sorts its keys and merges repeated ones, so the order and number of items in the URL
  // are kept here. The check at the end then demands path and params, once each and in that order.
  std::vector<std::string> order;
  size_t start = 0;
  // Runs while start equals the size too, so an empty item after a trailing ampersand is seen and
  // fails the order check. The last item has end at the size, start becomes one more, and the loop
  // ends.
  while (start <= rest.size()) {
    size_t end = rest.find('&', start);
    if (end == std::string::npos) end = rest.size();
    const std::string item = rest.substr(start, end - start);
    const size_t eq = item.find('=');
    order.push_back(item.substr(0, eq));
    // Decodes after splitting, so an encoded ampersand or equals sign in a value does not cut it.
    // Without an equals sign eq + 1 wraps round to 0, and the whole item becomes both key and
    // value.
    items[item.substr(0, eq)] = percentDecode(item.substr(eq + 1));
    start = end + 1;
  }
  EXPECT_EQ(order, (std::vector<std::string>{"path", "params"}));
  return items;
}

// Undoes the URL's layers in reverse: percent encoding, Base64, then JSON.
Query requestOf(const std::string& url) {
  Query query = queryOf(url);
  // Takes everything to the end of the URL, which works because queryOf() has checked that params
  // is the last item. The raw text is needed, as decoding would bring back the very characters
  // looked for.
  const std::string raw = url.substr(url.find("params=") + 7);
  EXPECT_EQ(raw.find_first_of("+/="), std::string::npos) << "unencoded Base64 characters: " << raw;
  nlohmann::json json = nlohmann::json::parse(base64Decode(query["params"]));
  Query request;
  // get<std::string>() throws for a value that is not a JSON string, so numbers such as the
  // location id and the interface index must be sent as text.
  for (auto& [key, value] : json.items()) request[key] = value.get<std::string>();
  return request;
}

// Mixes characters with a meaning in URLs and Base64 with multi-byte UTF-8, so a layer that is
// skipped or applied twice changes the name. The escape before "tage" ends by itself because t is
// not a hex digit.
const std::string kName = "Lab +/=&% \xc3\xa9tage \xe5\x8d\xb0\xe5\x88\xb7";  // "étage 印刷"

// The three resolve fields are what the fake name resolver answers, and just the Bonjour case
// fills in an address and a family. expected is the complete request, not a selection of its keys.
struct PortCase {
  const char* label;
  TestPrinter printer;
  int resolveResult;
  const char* resolvedAddress;
  const char* resolvedFamily;
  Query expected;
};

// Found by GoogleTest through the argument's type, so a failing case is printed by its label and
// not as a dump of its bytes.
void PrintTo(const PortCase& c, std::ostream* os) { *os << c.label; }

class LaunchByPort : public CalibTab, public ::testing::WithParamInterface<PortCase> {};

TEST_P(LaunchByPort, TheUrlCarriesExactlyTheRequestOfThePortType) {
  const PortCase& c = GetParam();
  setPrinters({c.printer});
  resolved.result = c.resolveResult;
  resolved.address = c.resolvedAddress;
  resolved.family = c.resolvedFamily;
  // Media are keyed by printer id and medium id, the same pair the row below carries. The bin
  // given here, roll_1, must come back both as "b" in the request and as InputBinID in the event.
  model.media[{1, "M1"}] = medium("M1", "Plain", "roll_1");
  makePresenter();
  // Comes back as the event's RecommendRate, "87", so the level is taken from the view.
  view->level = 87;
  Row record(Row::DISP_SINGLE, 0, 1, "M1", {"K"});
  presenter->executeCalibrationWithDelegate(view.get(), &record);

  ASSERT_EQ(launcher.urls.size(), 1u);
  EXPECT_EQ(queryOf(launcher.urls[0])["path"], "/opt/velmora/Tessik.app");
  const Query request = requestOf(launcher.urls[0]);
  // Compares whole maps, so a key too many, such as a nicindex for an IPv4 printer, fails just as
  // a missing one does.
  EXPECT_EQ(request, c.expected);
  for (const auto& [key, value] : c.expected) EXPECT_EQ(request.count(key), 1u) << key;
  ASSERT_EQ(events.events.size(), 1u);
  EXPECT_EQ(events.events[0].first, "CalibrationInfo");
  EXPECT_EQ(events.events[0].second, (std::map<std::string, std::string>{{"ModelName", kName},
                                                                         {"MediaID", "M1"},
                                                                         {"InputBinID", "roll_1"},
                                                                         {"IsScheduled", "FALSE"},
                                                                         {"IsSynchronized", "TRUE"},
                                                                         {"RecommendRate", "87"},
                                                                         {"Result", "0"}}));
  EXPECT_TRUE(ui.alerts.alerts().empty());
}

// The part of the request that is the same for each port type. portType is the type expected in
// the URL, which need not be the printer's own: the Bonjour case passes ipv4.
Query common(const char* portType) {
  return {{"launchapp", "OVC"},
          {"displayname", kName},
          {"targetapp", "qelztk"},
          {"porttype", portType},
          {"m", "M1"},
          {"printerid", "00:26:ab:00:00:01"},
          {"b", "roll_1"},
          {"portoption", "opt"}};
}
// insert() leaves existing keys alone, so more can add to the common part but not change it.
Query with(Query q, Query more) {
  q.insert(more.begin(), more.end());
  return q;
}

INSTANTIATE_TEST_SUITE_P(
    Ports, LaunchByPort,
    ::testing::Values(PortCase{"usb",
                               {1, kName, "usb", "USB001", "", 0x14200000, 0, "opt"},
                               0,
                               "",
                               "",
                               with(common("usb"), {{"locationid", "337641472"}})},
                      PortCase{"ipv4",
                               {1, kName, "ipv4", "192.0.2.7", "", 0, 0, "opt"},
                               0,
                               "",
                               "",
                               with(common("ipv4"), {{"ipaddress", "192.0.2.7"}})},
                      PortCase{"ipv6",
                               {1, kName, "ipv6", "fe80::1", "", 0, 4, "opt"},
                               0,
                               "",
                               "",
                               with(common("ipv6"), {{"ipaddress", "fe80::1"}, {"nicindex", "4"}})},
                      PortCase{"bonjour",
                               {1, kName, "bonjour", "lab-printer.local", "", 0, 0, "opt"},
                               0,
                               "127.0.0.9",
                               "ipv4",
                               with(common("ipv4"), {{"ipaddress", "127.0.0.9"}})}),
    [](const auto& c) { return std::string(c.param.label); });

TEST_F(CalibTab, TheMonitorRequestNamesOnlySenderAndTarget) {
  makePresenter();
  presenter->launchCalibrationMonitor();
  ASSERT_EQ(launcher.urls.size(), 1u);
  // Exact equality again: no printer, port or medium key may be present, and the target differs
  // from that of a calibration.
  EXPECT_EQ(requestOf(launcher.urls[0]), (Query{{"launchapp", "OVC"}, {"targetapp", "qelztkcm"}}));
}

TEST_F(CalibTab, InvalidUtf8InANameBecomesReplacementCharacters) {
  CalibrationTarget target;
  target.displayName = "bad\xff\xfe name\xc3";
  target.portType = "ipv4";
  std::string json;
  // The JSON library throws by default when it writes a string that is not valid UTF-8, so not
  // throwing is part of the check. The bytes ff and fe are replaced one by one, and the c3 at the
  // end, a lead byte without its continuation, gives the third replacement character.
  ASSERT_NO_THROW(json = requestJson(runnerRequest(target)));
  const nlohmann::json parsed = nlohmann::json::parse(json);
  EXPECT_EQ(parsed["displayname"].get<std::string>(), "bad\xef\xbf\xbd\xef\xbf\xbd name\xef\xbf\xbd");
  EXPECT_EQ(json.find('\n'), std::string::npos);  // compact
}

// ---- The fed-medium check ----

struct FedCase {
  const char* label;
  // False means that the model turns the check down at once, so no progress and no modal session
  // are demanded for that case.
  bool acceptCheck;
  // The printer's status once the check is done: 0 lets the launch go on, and the case with 4 must
  // end in an alert.
  uint32_t statusAfterCheck;
  bool isFed;
  bool nothingFed;
  // The result of asking for the fed medium: 0 means that isFed and nothingFed count, and the case
  // with 6 must end in an alert although isFed is true.
  int queryResult;
  const char* alertKey;  // null: launched
  AlertStyle style;
  bool refreshed;  // the tab is refreshed with one printer's fetch
};

void PrintTo(const FedCase& c, std::ostream* os) { *os << c.label; }

class FedMedium : public CalibTab, public ::testing::WithParamInterface<FedCase> {};

TEST_P(FedMedium, OnlyTheFedMediumIsLaunched) {
  const FedCase& c = GetParam();
  setPrinters({{1, "P1", "ipv4", "192.0.2.1"}});
  // The medium is stored without a bin, so the "R9" expected in the request can come only from the
  // answer about the fed medium.
  model.media[{1, "M1"}] = medium("M1", "Plain", "");
  model.reportsFed = {1};
  model.acceptCheck = c.acceptCheck;
  model.statusAfterCheck = c.statusAfterCheck;
  model.fed.isFed = c.isFed;
  model.fed.nothing = c.nothingFed;
  model.fed.result = c.queryResult;
  model.fed.bin = "R9";
  makePresenter();
  Row record(Row::DISP_SINGLE, 0, 1, "M1", {});
  presenter->executeCalibrationWithDelegate(view.get(), &record);
  // Runs before the checks so that work still pending after the call is included in them.
  settle();

  // The check is asked for once and for this printer in every case, the refused one included.
  EXPECT_EQ(model.execChecks, std::vector<uint32_t>{1});
  if (!c.alertKey) {
    ASSERT_EQ(launcher.urls.size(), 1u);
    EXPECT_EQ(requestOf(launcher.urls[0]).at("b"), "R9");
    EXPECT_TRUE(ui.alerts.alerts().empty());
  } else {
    EXPECT_TRUE(launcher.urls.empty());
    ASSERT_EQ(ui.alerts.alerts().size(), 1u);
    EXPECT_EQ(ui.alerts.alerts()[0].message, localizedString(c.alertKey));
    // If the key were missing from the table, the comparison above could still hold, with the same
    // untranslated key on both sides.
    EXPECT_NE(localizedString(c.alertKey), c.alertKey) << "missing from the string table";
    EXPECT_EQ(ui.alerts.alerts()[0].style, c.style);
  }
  // Refreshing belongs to the two cases where the check succeeded but found another medium or
  // none, since the list shown is then out of date. A failed check leaves the tab alone.
  EXPECT_EQ(model.updateOneCalls, c.refreshed ? std::vector<uint32_t>{1} : std::vector<uint32_t>{});
  if (c.acceptCheck) {
    // The progress must be shown once and taken down once, and the one modal session must have
    // been ended by the check and not by its time limit.
    EXPECT_EQ(view->checkProgress, (std::vector<bool>{true, false}));
    EXPECT_EQ(ui.modalSessions.sessions, 1);
    EXPECT_FALSE(ui.modalSessions.timedOut);
  }
}

// The three failing cases keep isFed true, so a launch there would show that the failure had been
// overlooked. They give the warning without a refresh, while another medium or no medium gives an
// informational alert with one.
INSTANTIATE_TEST_SUITE_P(
    Cases, FedMedium,
    ::testing::Values(
        FedCase{"fed", true, 0, true, false, 0, nullptr, AlertStyle::Warning, false},
        FedCase{"anotherFed", true, 0, false, false, 0, "IDS_MSG_OV064", AlertStyle::Informational, true},
        FedCase{"nothingFed", true, 0, false, true, 0, "IDS_MSG_OV068", AlertStyle::Informational, true},
        FedCase{"checkRefused", false, 0, true, false, 0, "IDS_MSG_OV097", AlertStyle::Warning, false},
        FedCase{"notFetched", true, 4, true, false, 0, "IDS_MSG_OV097", AlertStyle::Warning, false},
        FedCase{"queryFailed", true, 0, true, false, 6, "IDS_MSG_OV097", AlertStyle::Warning, false}),
    [](const auto& c) { return std::string(c.param.label); });

TEST_F(CalibTab, AMissingRootApplicationListGivesTheCriticalAlertAndAFailedEvent) {
  // The fixture has written the list, so it is removed before the presenter is made.
  std::remove(tessikPlist.c_str());
  setPrinters({{1, "P1", "ipv4", "192.0.2.1"}});
  model.media[{1, "M1"}] = medium("M1", "Plain");
  makePresenter();
  Row record(Row::DISP_SINGLE, 0, 1, "M1", {});
  presenter->executeCalibrationWithDelegate(view.get(), &record);
  EXPECT_TRUE(launcher.urls.empty());
  ASSERT_EQ(ui.alerts.alerts().size(), 1u);
  EXPECT_EQ(ui.alerts.alerts()[0].style, AlertStyle::Critical);
  EXPECT_EQ(ui.alerts.alerts()[0].message,
            velmora::commonutil::formatWithObjects(localizedString("IDS_MSG_OV073"),
                                                   {localizedString("IDR_MAINFRAME")}));
  // The comparison above builds both texts from the same format and would also hold if the format
  // had no place for the name. This makes sure that the name is really shown.
  EXPECT_NE(ui.alerts.alerts()[0].message.find(localizedString("IDR_MAINFRAME")), std::string::npos);
  EXPECT_EQ(ui.alerts.alerts()[0].buttons, std::vector<std::string>{localizedString("IDOK_M")});
  // The failure is still reported as an event, with Result "1" where a successful launch gives
  // "0".
  ASSERT_EQ(events.events.size(), 1u);
  EXPECT_EQ(events.events[0].second.at("Result"), "1");
  EXPECT_TRUE(log.logged("dictionaryWithContentsOfFile is failed."));
}

// The alert keeps its text and says beside it what is missing, so that an operator can mend it.
TEST_F(CalibTab, AFailedLaunchNamesWhatIsMissing) {
  setPrinters({{1, "P1", "ipv4", "192.0.2.1"}});
  model.media[{1, "M1"}] = medium("M1", "Plain");
  const std::string executable = "/opt/velmora/Tessik.app/Contents/Linux/Tessik";
  // The four cases fail at successive points: no list, a list without the path, a path whose
  // executable is absent, and an executable that refuses. For the last one nothing is missing, so
  // the alert must have no further text.
  const struct {
    const char* label;
    std::function<void()> prepare;
    std::vector<std::string> named;  // in the alert's further text; none: no further text
  } cases[] = {
      {"no root application list", [&] { std::remove(tessikPlist.c_str()); }, {tessikPlist}},
      {"no application path in it",
       [&] {
         // AppInfo is there but empty, so the alert has to name the key path as well as the file.
         // The dictionary takes over the item set into it, so freeing root frees both.
         plist_t root = plist_new_dict();
         plist_dict_set_item(root, "AppInfo", plist_new_dict());
         EXPECT_TRUE(
             velmora::platform::writePropertyList(tessikPlist, root, velmora::platform::PlistFormat::Xml));
         plist_free(root);
       },
       {tessikPlist, "AppInfo.Tessik.AppFullPath"}},
      {"root application not installed", [&] { launcher.missing = executable; }, {executable}},
      {"root application refused", [] {}, {}},
  };
  // Makes the launcher refuse throughout, so a case that got past its own obstacle would still end
  // in an alert, but without the text expected for it.
  launcher.answer = false;
  size_t shown = 0;
  for (const auto& c : cases) {
    // Puts back the list and clears the missing executable before each case, as they all work on
    // one fixture and would otherwise inherit the damage of the case before.
    writeTessik("/opt/velmora/Tessik.app");
    launcher.missing.clear();
    c.prepare();
    makePresenter();
    Row record(Row::DISP_SINGLE, 0, 1, "M1", {});
    presenter->executeCalibrationWithDelegate(view.get(), &record);
    // The alerts add up over the cases, so the count must grow by exactly one each time and the
    // newest alert is the one to look at.
    ASSERT_EQ(ui.alerts.alerts().size(), ++shown) << c.label;
    const auto alert = ui.alerts.alerts().back();
    EXPECT_EQ(alert.message, velmora::commonutil::formatWithObjects(localizedString("IDS_MSG_OV073"),
                                                                    {localizedString("IDR_MAINFRAME")}))
        << c.label;
    EXPECT_EQ(alert.informativeText.empty(), c.named.empty()) << c.label << ": " << alert.informativeText;
    for (const std::string& name : c.named)
      EXPECT_NE(alert.informativeText.find(name), std::string::npos)
          << c.label << ": " << alert.informativeText;
  }
}

TEST_F(CalibTab, APrinterMissingFromTheListOpensNoUrlButIsReported) {
  setPrinters({{1, "P1", "ipv4", "192.0.2.1"}});
  makePresenter();
  // The row names printer 7 while the list holds just printer 1. The user gets the general
  // warning, and the attempt is still reported with Result "1".
  Row record(Row::DISP_SINGLE, 0, 7, "M1", {});
  presenter->executeCalibrationWithDelegate(view.get(), &record);
  EXPECT_TRUE(launcher.urls.empty());
  ASSERT_EQ(ui.alerts.alerts().size(), 1u);
  EXPECT_EQ(ui.alerts.alerts()[0].message, localizedString("IDS_MSG_OV097"));
  ASSERT_EQ(events.events.size(), 1u);
  EXPECT_EQ(events.events[0].second.at("Result"), "1");
}

TEST_F(CalibTab, AnUnresolvedBonjourNameWarnsAndOpensNothing) {
  setPrinters({{1, "P1", "bonjour", "gone.local"}});
  resolved.result = -1;
  makePresenter();
  Row record(Row::DISP_SINGLE, 0, 1, "M1", {});
  presenter->executeCalibrationWithDelegate(view.get(), &record);
  // The name must reach the resolver unchanged and only once; a failed resolution is not tried
  // again.
  EXPECT_EQ(resolvedNames, std::vector<std::string>{"gone.local"});
  EXPECT_TRUE(launcher.urls.empty());
  ASSERT_EQ(ui.alerts.alerts().size(), 1u);
  EXPECT_EQ(ui.alerts.alerts()[0].message, localizedString("IDS_MSG_OV097"));
}

// A Bonjour name resolves through the name service, which takes seconds when a name server does
// not answer: the window's thread is not held meanwhile. The name is resolved on another thread
// while the check's progress window shows and the main thread runs what it is handed.
TEST_F(CalibTab, ABonjourNameIsResolvedOffTheMainThreadWhileTheProgressShows) {
  setPrinters({{1, "P1", "bonjour", "Lab._printer._tcp.local."}});
  const std::thread::id mainThread = std::this_thread::get_id();
  std::thread::id resolvedOn;
  // Atomic because the main thread sets it while the resolving thread polls it. The other locals
  // are read by the test after the launch call has returned.
  std::atomic<bool> mainThreadRan{false};
  bool ranWhileResolving = false;
  std::vector<bool> progressMeanwhile;
  // Acts as a slow name service: it hands a task to the main thread and does not answer until the
  // task has run. If the main thread were blocked on the resolution, the wait would end after five
  // seconds with false, so the test fails instead of locking up.
  services.resolveName = [&](const std::string&, std::string& address, std::string& family, uint32_t&) {
    resolvedOn = std::this_thread::get_id();
    velmora::platform::runOnMainThread([&] {
      // Copied before the flag is set, so the list is complete when the resolver sees the flag and
      // goes on. A single true means that the progress was up and had not yet been taken down.
      progressMeanwhile = view->checkProgress;
      mainThreadRan = true;
    });
    ranWhileResolving =
        velmora::test::waitUntil([&] { return mainThreadRan.load(); }, std::chrono::seconds(5));
    address = "127.0.0.9";
    family = "ipv4";
    return 0;
  };
  makePresenter();
  Row record(Row::DISP_SINGLE, 0, 1, "M1", {});
  presenter->executeCalibrationWithDelegate(view.get(), &record);
  EXPECT_NE(resolvedOn, mainThread);
  EXPECT_TRUE(ranWhileResolving) << "the main thread was held while the name resolved";
  EXPECT_EQ(progressMeanwhile, std::vector<bool>{true});
  EXPECT_EQ(view->checkProgress, (std::vector<bool>{true, false}));
  ASSERT_EQ(launcher.urls.size(), 1u);
  EXPECT_EQ(requestOf(launcher.urls[0]).at("ipaddress"), "127.0.0.9");
  EXPECT_TRUE(ui.alerts.alerts().empty());
}

// A quit while a launch waits (the name resolved, the fed medium checked) ends the wait's modal
// session: the launch then starts nothing and shows nothing.
TEST_F(CalibTab, AQuitDuringTheLaunchsWaitStartsAndShowsNothing) {
  // One case for each thing a launch can wait for: the Bonjour printer needs its name resolved,
  // and the IPv4 printer reports its fed medium and so needs the check.
  struct Case {
    const char* label;
    TestPrinter printer;
    bool reportsFed;
  } cases[] = {{"name resolution", {1, "P1", "bonjour", "Lab._printer._tcp.local."}, false},
               {"fed-medium check", {1, "P1", "ipv4", "192.0.2.1"}, true}};
  // The checker is static and would stay set for later tests. Clearing it in a destructor also
  // covers an early exit from this test.
  struct Closing {
    ~Closing() { CCommunicationCancel::SetCancelStatusChecker(nullptr, nullptr); }
  } closing;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The case before left the checker answering 1; without this the next launch would count as
    // cancelled from its start and not during its wait.
    CCommunicationCancel::SetCancelStatusChecker(nullptr, nullptr);
    setPrinters({c.printer});
    model.media[{1, "M1"}] = medium("M1", "Plain", "R1");
    model.reportsFed = c.reportsFed ? std::set<uint32_t>{1} : std::set<uint32_t>{};
    // The medium is fed and the name resolves, so nothing but the quit can explain that no URL is
    // opened.
    model.fed.isFed = true;
    resolved.address = "127.0.0.9";
    resolved.family = "ipv4";
    makePresenter();
    view->onCheckProgress = [] {  // the operator quits while the progress window is up
      // Set from inside the progress callback, so the quit falls into the wait itself, after the
      // launch has begun.
      CCommunicationCancel::SetCancelStatusChecker([](void*) { return 1; }, nullptr);
    };
    Row record(Row::DISP_SINGLE, 0, 1, "M1", {});
    presenter->executeCalibrationWithDelegate(view.get(), &record);
    settle();
    // Quitting must still take the progress window down, even though nothing else is shown.
    EXPECT_EQ(view->checkProgress, (std::vector<bool>{true, false}));
    EXPECT_TRUE(launcher.urls.empty());
    EXPECT_TRUE(ui.alerts.alerts().empty());
    EXPECT_TRUE(log.logged("the console is closing: the calibration is not started."));
  }
}

// Covers a header row and a null row. Unlike the missing printer above, these are not failed
// launches, so there is no event either.
TEST_F(CalibTab, AGroupHeaderStartsNothing) {
  setPrinters({{1, "P1", "ipv4", "192.0.2.1"}});
  makePresenter();
  Row header(Row::DISP_GROUP_HEADER, 1, 0, "M1", {});
  presenter->executeCalibrationWithDelegate(view.get(), &header);
  presenter->executeCalibrationWithDelegate(view.get(), nullptr);
  EXPECT_TRUE(launcher.urls.empty());
  EXPECT_TRUE(events.events.empty());
  EXPECT_TRUE(ui.alerts.alerts().empty());
}

TEST_F(CalibTab, TheRootApplicationRunsWithTheUrlAsItsOneArgument) {
  const std::string folder = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp");
  const std::string seen = folder + "/seen-argument";
  // Writes a small shell script and makes it executable for its owner, so the launcher has a real
  // program to start.
  auto script = [&](const std::string& name, const std::string& body) {
    const std::string path = folder + "/" + name;
    FILE* file = fopen(path.c_str(), "w");
    EXPECT_NE(file, nullptr);
    fprintf(file, "#!/bin/sh\n%s\n", body.c_str());
    fclose(file);
    chmod(path.c_str(), 0700);
    return path;
  };
  // Contains characters that a shell would act on. Were the URL put into a command line, touch
  // would create "pwned" in the working directory, which the last check looks for.
  const std::string url = "qelzovc://launch?path=%2Fx&params=a;$(touch pwned)`id`";
  // The first script exits 9 unless it got exactly one argument, so "taken" also proves the count;
  // printf writes it without a newline for an exact comparison. A program still running at its
  // limit counts as taken: the slow one sleeps 1 s against 100 ms. A non-zero exit or a missing
  // file does not.
  const struct {
    const char* label;
    std::string executable;
    std::chrono::milliseconds limit;
    bool taken;
  } cases[] = {
      {"exits 0", script("ok.sh", "printf '%s' \"$1\" > '" + seen + "'; [ $# -eq 1 ] || exit 9"),
       std::chrono::seconds(10), true},
      {"exits 3", script("refuses.sh", "exit 3"), std::chrono::seconds(10), false},
      {"still running", script("slow.sh", "sleep 1"), std::chrono::milliseconds(100), true},
      {"missing", folder + "/no-such-application", std::chrono::seconds(1), false},
  };
  for (const auto& c : cases) {
    RootApplicationLauncher root(c.executable, c.limit);
    EXPECT_EQ(root.openLaunchUrl(url), c.taken) << c.label;
  }
  std::ifstream in(seen);
  // The extra parentheses keep the compiler from reading this line as a function declaration.
  std::string argument((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(argument, url);  // passed as it is: no shell read it
  EXPECT_FALSE(std::ifstream("pwned").good());
}

TEST_F(CalibTab, TheRootApplicationsListIsReadFromTheSystemSupportFolder) {
  const char* was = getenv("VELMORA_SYSTEM_SUPPORT");
  // Copied because setenv() may invalidate the text getenv() pointed to; afterwards was serves
  // just to tell a set variable from an unset one, so that it is restored or removed accordingly.
  const std::string saved = was ? was : "";
  setenv("VELMORA_SYSTEM_SUPPORT", "/srv/support", 1);
  EXPECT_EQ(tessikPropertyListPath(), "/srv/support/Velmora/Tessik/Tessik.plist");
  if (was)
    setenv("VELMORA_SYSTEM_SUPPORT", saved.c_str(), 1);
  else
    unsetenv("VELMORA_SYSTEM_SUPPORT");
  EXPECT_EQ(tessikApplicationPath(tessikPlist), "/opt/velmora/Tessik.app");
  writeTessik("");
  plist_t root = plist_new_dict();
  // AppInfo is present but is a string, so the key path cannot be followed through it. The result
  // must be no path and a log line, not a crash or an empty path.
  plist_dict_set_item(root, "AppInfo", plist_new_string("not a dictionary"));
  ASSERT_TRUE(velmora::platform::writePropertyList(tessikPlist, root, velmora::platform::PlistFormat::Xml));
  plist_free(root);
  EXPECT_EQ(tessikApplicationPath(tessikPlist), std::nullopt);
  EXPECT_TRUE(log.logged("valueForKeyPath is failed."));
}

}  // namespace
}  // namespace velmora::console::test
