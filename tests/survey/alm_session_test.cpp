// Usage-counter sessions through the staged plug-in: what reaches the count file and the
// survey bundle, in both stores, and two processes merging into one file.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "kqplmlib/install_survey_bundle.h"
#include "platform/bundle.h"
#include "test_env.h"
#include "velmora/admutil_binding.h"

// Drives the usage-counter plug-in through its bound entry points: a test opens a session on a
// count file name, records counts and texts against the handle, then terminates it. The merge into
// the file and the hand-off to the survey bundle happen at ALM_Terminate, so checks of either come
// after it. Declaring keys in open() selects the store the tests call the collection; declaring
// none selects the data set, and several tests loop over both. Count file and hand-off log stay on
// disk between the sessions of one test, so later rounds build on earlier ones unless they seed
// again.
extern char** environ;

namespace velmora::survey::test {

namespace fs = std::filesystem;
using velmora::test::readFile;
using velmora::test::writeFile;

namespace {

// The helpers read and write the count file directly, so a test checks what is on disk rather than
// what the plug-in reports.
class AlmSession : public testing::Test {
 protected:
  // The Bundle object ends with this function while the bound entry points are called all through
  // the test, so the plug-in's code has to stay loaded without it. A failed binding is fatal here,
  // which keeps the test body from calling unbound pointers.
  void SetUp() override {
    velmora::platform::Bundle bundle(VELMORA_TEST_PLUGINS_DIR "/qelbcladmutil.plugin");
    ASSERT_TRUE(bundle.bindAll(plugin)) << bundle.error();
  }

  // Looks the variable up on each call, so the path follows a test that changes it. It must be
  // set: a path cannot be made from a null pointer.
  static fs::path countFile(const std::string& name) {
    return fs::path(std::getenv("XDG_CACHE_HOME")) / "Velmora" / "PCINFO" / (name + ".ctr");
  }

  // The children are spliced in as raw XML with no escaping, which lets a test plant damaged or
  // duplicate elements.
  static void seed(const std::string& name, const std::string& children) {
    writeFile(countFile(name), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dict>" + children + "</dict>\n");
  }

  // The text of an element of the count file; "<absent>" when it is not there.
  static std::string item(const std::string& name, const std::string& tag) {
    // Takes the first match and returns its text as the file holds it, entities still escaped. An
    // empty element gives an empty string, which keeps "there but empty" apart from "not there".
    std::smatch m;
    const std::string content = readFile(countFile(name));
    if (std::regex_search(content, m, std::regex("<" + tag + ">([^<]*)</" + tag + ">"))) return m[1];
    if (std::regex_search(content, std::regex("<" + tag + "/>"))) return "";
    return "<absent>";
  }

  // One entry for each line ended by a newline; a last line without one is left out, so "a\nb"
  // gives only "a".
  static std::vector<std::string> handoffs() {
    std::vector<std::string> lines;
    std::string all = readFile(velmora::kqplmlib::handoffLogPath());
    for (size_t start = 0, end; (end = all.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(all.substr(start, end - start));
    return lines;
  }

  // Both key lists empty means the data set; a count or text key means the collection. The
  // expectations are not fatal, so a failed call still returns its handle, possibly null. The
  // arrays handed over end with this call.
  void* open(const char* name, std::vector<const char*> countKeys = {},
             std::vector<const char*> textKeys = {}) {
    void* handle = nullptr;
    EXPECT_EQ(0, plugin.ALM_Initialize(&handle, name, "1.0", countKeys.data(),
                                       static_cast<unsigned>(countKeys.size()), textKeys.data(),
                                       static_cast<unsigned>(textKeys.size())));
    EXPECT_NE(nullptr, handle);
    return handle;
  }

  velmora::AdmUtilBinding plugin;
};

// Covers the data set's merge rules in one session, then a second session that must add to the
// first one's result.
TEST_F(AlmSession, DataSetMergesOperationsAndHandsTheTotalsOn) {
  ASSERT_TRUE(velmora::kqplmlib::installSurveyBundle());
  // Keep is never touched by the session and must survive; the other seeded elements are there to
  // be kept, raised or replaced.
  seed("App",
       "<FirstTime>2020-01-01</FirstTime><Version>0.9</Version><Nine>9</Nine><Twelve>9</Twelve>"
       "<Keep>kept</Keep><Mode>old</Mode>");
  void* h = open("App");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(0, plugin.ALM_CountUp(h, "Launch"));
  EXPECT_EQ(0, plugin.ALM_SetCountEx(h, "Nine", 5, 0xFFFF, 1));     // not larger than 9: kept
  EXPECT_EQ(0, plugin.ALM_SetCountEx(h, "Twelve", 12, 0xFFFF, 1));  // larger: set
  EXPECT_EQ(0, plugin.ALM_SetCountEx(h, "Small", 100, 50, 0));      // capped by its own ceiling
  EXPECT_EQ(0, plugin.ALM_SetCountEx(h, "Odd", 7, 0xFFFF, 2));      // unknown option: refused at merge
  // SetCount takes no ceiling of its own, yet 70000 ends as 65535, the largest value four hex
  // digits can show.
  EXPECT_EQ(0, plugin.ALM_SetCount(h, "Big", 70000));
  EXPECT_EQ(0, plugin.ALM_SetString(h, "Mode", "expert"));
  // The clear comes after the text and wins, so Note never reaches the file.
  EXPECT_EQ(0, plugin.ALM_SetString(h, "Note", "temporary"));
  EXPECT_EQ(0, plugin.ALM_SetString(h, "Note", ""));
  // Mode already holds a text in this session, so counting it is refused with -2, apart from the
  // -1 for bad arguments. The refusal does not spoil the session: the termination below still
  // succeeds.
  EXPECT_EQ(-2, plugin.ALM_CountUp(h, "Mode"));
  EXPECT_EQ(0, plugin.ALM_Terminate(&h));
  EXPECT_EQ(nullptr, h);

  // The first date outlives the merge, while the version is replaced by the one passed to open().
  EXPECT_EQ("2020-01-01", item("App", "FirstTime"));
  EXPECT_EQ("1.0", item("App", "Version"));
  EXPECT_EQ("3", item("App", "Launch"));
  EXPECT_EQ("9", item("App", "Nine"));
  EXPECT_EQ("12", item("App", "Twelve"));
  EXPECT_EQ("50", item("App", "Small"));
  EXPECT_EQ("<absent>", item("App", "Odd"));
  EXPECT_EQ("65535", item("App", "Big"));
  EXPECT_EQ("expert", item("App", "Mode"));
  EXPECT_EQ("kept", item("App", "Keep"));
  EXPECT_EQ("<absent>", item("App", "Note"));
  EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write,
            fs::status(countFile("App")).permissions() & fs::perms::mask)
      << "user only";

  // Fatal on purpose: the next check indexes the first entry.
  ASSERT_EQ(1u, handoffs().size());
  // The survey text writes counts as four hex digits: 12 becomes 000C, 50 becomes 0032, 65535
  // becomes FFFF. Date and version come first, then the counts, then the texts, each group in
  // alphabetical order rather than the order of the calls.
  EXPECT_EQ(
      "App\t0\t<Application NAME=\"App\"><FirstTime>2020-01-01</FirstTime><Version>1.0</Version>"
      "<Big>FFFF</Big><Launch>0003</Launch><Nine>0009</Nine><Small>0032</Small><Twelve>000C</Twelve>"
      "<Keep>kept</Keep><Mode>expert</Mode></Application>",
      handoffs()[0]);

  // The stored 3 plus one more count gives 4, and the second termination appends a second hand-off
  // line instead of replacing the first.
  h = open("App");
  EXPECT_EQ(0, plugin.ALM_CountUp(h, "Launch"));
  EXPECT_EQ(0, plugin.ALM_Terminate(&h));
  EXPECT_EQ("4", item("App", "Launch"));
  EXPECT_EQ("2020-01-01", item("App", "FirstTime"));
  EXPECT_EQ(2u, handoffs().size());
  EXPECT_EQ(0u, *plugin.OptionMask);
}

// In the collection x and y are declared, w and v are only recorded, and z is neither, so z is
// dropped from the file. The data set, by contrast, keeps elements it was not told about.
TEST_F(AlmSession, CollectionKeepsDeclaredAndRecordedTagsAndEscapesTexts) {
  ASSERT_TRUE(velmora::kqplmlib::installSurveyBundle());
  seed("Coll", "<FirstTime>2021-02-03</FirstTime><x>5</x><y>hello</y><z>7</z>");
  void* h = open("Coll", {"x"}, {"y"});
  EXPECT_EQ(0, plugin.ALM_CountUp(h, "x"));
  EXPECT_EQ(0, plugin.ALM_SetCount(h, "w", 70000));
  // A null text clears the tag just as an empty one does.
  EXPECT_EQ(0, plugin.ALM_SetString(h, "y", nullptr));
  EXPECT_EQ(0, plugin.ALM_SetString(h, "v", "a<b&c\"d"));
  EXPECT_EQ(0, plugin.ALM_Terminate(&h));

  EXPECT_EQ("2021-02-03", item("Coll", "FirstTime"));
  EXPECT_EQ("6", item("Coll", "x"));
  EXPECT_EQ("65535", item("Coll", "w"));
  EXPECT_EQ("<absent>", item("Coll", "y")) << "cleared text";
  EXPECT_EQ("<absent>", item("Coll", "z")) << "neither declared nor recorded";
  // Searches the raw file and stops before the quotation mark, so it leaves open how the file
  // writes that character; the survey text below must have it escaped.
  EXPECT_NE(std::string::npos, readFile(countFile("Coll")).find("a&lt;b&amp;c"));

  ASSERT_EQ(1u, handoffs().size());
  EXPECT_EQ(
      "Coll\t0\t<Application NAME=\"Coll\"><FirstTime>2021-02-03</FirstTime><Version>1.0</Version>"
      "<w>FFFF</w><x>0006</x><v>a&lt;b&amp;c&quot;d</v></Application>",
      handoffs()[0]);
}

// An empty session ends with success but must leave no trace, not even the PCINFO folder.
TEST_F(AlmSession, NewFileIsDatedTodayAndNothingIsWrittenWithoutOperations) {
  ASSERT_TRUE(velmora::kqplmlib::installSurveyBundle());
  void* h = open("Fresh");
  EXPECT_EQ(0, plugin.ALM_Terminate(&h));
  EXPECT_FALSE(fs::exists(countFile("Fresh").parent_path()));

  h = open("Fresh");
  EXPECT_EQ(0, plugin.ALM_CountUp(h, "x"));
  EXPECT_EQ(0, plugin.ALM_Terminate(&h));
  // Only the form of the date is checked, so a run that crosses midnight still passes.
  EXPECT_TRUE(std::regex_match(item("Fresh", "FirstTime"), std::regex("\\d{4}-\\d{2}-\\d{2}")));
  EXPECT_EQ("1", item("Fresh", "x"));
}

TEST_F(AlmSession, WithoutTheSurveyBundle) {
  // The data set needs the survey program: nothing is written.
  void* h = open("Plain");
  EXPECT_EQ(0, plugin.ALM_CountUp(h, "x"));
  // The termination fails, yet the handle is consumed and set to null; the counts it held are
  // gone.
  EXPECT_EQ(-1, plugin.ALM_Terminate(&h));
  EXPECT_EQ(nullptr, h);
  EXPECT_FALSE(fs::exists(countFile("Plain")));
  // The collection writes its counts, then fails the hand-off.
  h = open("Keyed", {"x"});
  EXPECT_EQ(0, plugin.ALM_CountUp(h, "x"));
  EXPECT_EQ(-1, plugin.ALM_Terminate(&h));
  EXPECT_EQ("1", item("Keyed", "x"));
}

// Write permission for others is tried on the containing folder first and then on the bundle
// itself; either one alone must stop the load.
TEST_F(AlmSession, SurveyBundleInAFolderOthersCanWriteIsNotLoaded) {
  ASSERT_TRUE(velmora::kqplmlib::installSurveyBundle());
  const fs::path plugins = fs::path(velmora::kqplmlib::installedBundlePath()).parent_path();
  fs::permissions(plugins, fs::perms::group_write, fs::perm_options::add);
  void* h = open("Plain");
  EXPECT_EQ(0, plugin.ALM_CountUp(h, "x"));
  EXPECT_EQ(-1, plugin.ALM_Terminate(&h));
  EXPECT_FALSE(fs::exists(countFile("Plain")));

  // Takes the folder's extra permission away again, so the second round fails because of the
  // bundle's own permission only.
  fs::permissions(plugins, fs::perms::group_write, fs::perm_options::remove);
  fs::permissions(velmora::kqplmlib::installedBundlePath(), fs::perms::others_write, fs::perm_options::add);
  h = open("Plain");
  EXPECT_EQ(0, plugin.ALM_CountUp(h, "x"));
  EXPECT_EQ(-1, plugin.ALM_Terminate(&h));
  EXPECT_FALSE(fs::exists(countFile("Plain")));
  EXPECT_TRUE(handoffs().empty());
}

// The installed fixture answers 0 to KQPLM_isSupported. Unlike a missing bundle, which lets the
// collection write its counts before failing, this refusal keeps both stores from writing.
TEST_F(AlmSession, SurveyBundleThatDoesNotSupportTheCallerStopsBothStores) {
  ASSERT_TRUE(velmora::kqplmlib::installSurveyBundle(ADMUTIL_UNSUPPORTED_DIR "/KQPLMLIB.bundle"));
  for (bool keyed : {false, true}) {
    void* h = keyed ? open("Off", {"x"}) : open("Off");
    EXPECT_EQ(0, plugin.ALM_CountUp(h, "x"));
    EXPECT_EQ(-1, plugin.ALM_Terminate(&h));
    EXPECT_FALSE(fs::exists(countFile("Off"))) << keyed;
  }
  EXPECT_EQ(nullptr, *plugin.libBundle);
}

TEST_F(AlmSession, RefusesBadArgumentsNamesAndTags) {
  EXPECT_EQ(-1, plugin.ALM_Terminate(nullptr));
  void* h = nullptr;
  EXPECT_EQ(-1, plugin.ALM_Terminate(&h));
  EXPECT_EQ(-1, plugin.ALM_Initialize(nullptr, "App", "1", nullptr, 0, nullptr, 0));
  // The names cover path separators, a double dot even in the middle of a name, a UTF-8 lead byte
  // without its continuation, and a control character.
  for (const char* name : {"../App", "a/b", "..", "x..y", "bad\xC3", "ctl\x01"}) {
    // Starts from a non-null value, so the null check below proves that a failed ALM_Initialize
    // resets the handle.
    h = reinterpret_cast<void*>(1);
    EXPECT_EQ(-1, plugin.ALM_Initialize(&h, name, "1", nullptr, 0, nullptr, 0)) << name;
    EXPECT_EQ(nullptr, h);
  }
  EXPECT_EQ(-1, plugin.ALM_Initialize(&h, "App", "1.0\x02", nullptr, 0, nullptr, 0))
      << "version XML cannot hold";
  EXPECT_EQ(nullptr, h);
  const char* badKey[] = {"two words"};
  EXPECT_EQ(-1, plugin.ALM_Initialize(&h, "App", "1", badKey, 1, nullptr, 0));
  EXPECT_EQ(-1, plugin.ALM_Initialize(&h, "App", "1", nullptr, 2, nullptr, 0)) << "count without a list";

  h = open("App");
  EXPECT_EQ(-1, plugin.ALM_CountUp(nullptr, "x"));
  EXPECT_EQ(-1, plugin.ALM_CountUp(h, nullptr));
  EXPECT_EQ(-1, plugin.ALM_SetCount(h, nullptr, 1));
  EXPECT_EQ(-1, plugin.ALM_SetString(nullptr, "x", "y"));
  // A tag has to serve as an XML element name: no blanks, no leading digit, no markup characters,
  // and no colon either.
  for (const char* tag : {"", "two words", "1st", "a<b", "x/y", "ns:x"})
    EXPECT_EQ(-1, plugin.ALM_CountUp(h, tag)) << tag;
  EXPECT_EQ(-1, plugin.ALM_SetString(h, "t", "bad \xC3 utf-8"));
  EXPECT_EQ(-1, plugin.ALM_SetString(h, "t", "control \x01"));
  // Once t holds a text it refuses a count with -2; clearing it removes that tie, and the same tag
  // can then be counted.
  EXPECT_EQ(0, plugin.ALM_SetString(h, "t", "text"));
  EXPECT_EQ(-2, plugin.ALM_SetCount(h, "t", 1));
  EXPECT_EQ(0, plugin.ALM_SetString(h, "t", "")) << "a clear follows anything";
  EXPECT_EQ(0, plugin.ALM_CountUp(h, "t")) << "and anything follows a clear";
  EXPECT_EQ(-1, plugin.ALM_Terminate(&h)) << "no survey bundle installed";
}

// FirstTime and Version belong to the file itself. The keyed round even declares Version as a text
// key: opening still succeeds, but setting it is refused.
TEST_F(AlmSession, TheCountFilesOwnElementsAreNoTags) {
  ASSERT_TRUE(velmora::kqplmlib::installSurveyBundle());
  for (bool keyed : {false, true}) {
    // Seeded anew in each round, because the first round leaves x at 2 and the second would
    // otherwise reach 3.
    seed("Own", "<FirstTime>2020-01-01</FirstTime><Version>0.9</Version><x>1</x>");
    void* h = keyed ? open("Own", {"x"}, {"Version"}) : open("Own");
    EXPECT_EQ(-1, plugin.ALM_CountUp(h, "FirstTime"));
    EXPECT_EQ(-1, plugin.ALM_SetString(h, "Version", "9.9"));
    EXPECT_EQ(0, plugin.ALM_CountUp(h, "x"));
    EXPECT_EQ(0, plugin.ALM_Terminate(&h)) << keyed;
    EXPECT_EQ("2020-01-01", item("Own", "FirstTime")) << keyed;
    EXPECT_EQ("1.0", item("Own", "Version")) << keyed;
    EXPECT_EQ("2", item("Own", "x")) << keyed;
  }
  const std::vector<std::string> sent = handoffs();
  ASSERT_EQ(2u, sent.size());
  for (const std::string& line : sent) {
    EXPECT_NE(std::string::npos,
              line.find("<FirstTime>2020-01-01</FirstTime><Version>1.0</Version><x>0002</x>"))
        << line;
    // First and last position being equal means there is exactly one Version element; the declared
    // key must not add another.
    EXPECT_EQ(line.find("<Version>"), line.rfind("<Version>")) << line;
  }
}

// A termination that fails before it can lock keeps the handle and its recorded counts, so the
// caller can try again.
TEST_F(AlmSession, HandleWhoseLockCannotBeFormedSurvivesTermination) {
  ASSERT_TRUE(velmora::kqplmlib::installSurveyBundle());
  void* h = open("Later");
  EXPECT_EQ(0, plugin.ALM_CountUp(h, "x"));
  // A caches folder whose path leaves no room for the lock file's.
  const std::string caches = std::getenv("XDG_CACHE_HOME");
  setenv("XDG_CACHE_HOME", (caches + "/" + std::string(1100, 'c')).c_str(), 1);
  // Remembers the handle's value to show that the failed call neither cleared nor replaced it.
  void* const kept = h;
  EXPECT_EQ(-1, plugin.ALM_Terminate(&h));
  EXPECT_EQ(kept, h);
  setenv("XDG_CACHE_HOME", caches.c_str(), 1);
  EXPECT_FALSE(fs::exists(countFile("Later")));
  // The same handle works once the folder is usable again, and the count recorded before the
  // failure is written exactly once.
  EXPECT_EQ(0, plugin.ALM_Terminate(&h));
  EXPECT_EQ(nullptr, h);
  EXPECT_EQ("1", item("Later", "x"));
}

TEST_F(AlmSession, UnreadableCountFileFailsAndIsLeftAlone) {
  ASSERT_TRUE(velmora::kqplmlib::installSurveyBundle());
  // Three kinds of refusal: no XML at all, a document type with an entity, and a dict element with
  // nothing in it, which is refused although it is well formed.
  const std::string bodies[] = {
      "not xml at all",
      "<?xml version=\"1.0\"?><!DOCTYPE dict [<!ENTITY e \"boom\">]><dict><x>&e;</x></dict>",
      "<dict/>",
  };
  for (const std::string& body : bodies) {
    writeFile(countFile("Bad"), body);
    for (bool keyed : {false, true}) {
      void* h = keyed ? open("Bad", {"x"}) : open("Bad");
      EXPECT_EQ(0, plugin.ALM_CountUp(h, "x"));
      EXPECT_EQ(-1, plugin.ALM_Terminate(&h)) << body;
      // The body must come back unchanged: a file that cannot be read is not replaced by a fresh
      // one.
      EXPECT_EQ(body, readFile(countFile("Bad")));
    }
  }
  EXPECT_TRUE(handoffs().empty());
}

// Whichever store merges next, a file means the same: damaged counts read as 0, the first date
// stands, a file without one is dated today.
TEST_F(AlmSession, BothStoresReadDamagedCountsAndDatesAlike) {
  ASSERT_TRUE(velmora::kqplmlib::installSurveyBundle());
  const std::vector<const char*> tags = {"letters", "negative", "huge", "padded", "big"};
  for (bool keyed : {false, true}) {
    SCOPED_TRACE(keyed ? "collection" : "data set");
    // A count with trailing letters reads as 0, not as 12, and the twenty-digit one is also 0, so
    // each ends at 1 after one count. The padded 7 is accepted and becomes 8. 5000000000 does read
    // as a number and is held at 65535.
    seed("Odd",
         "<FirstTime>2019-01-01</FirstTime><FirstTime>2020-02-02</FirstTime><letters>12abc</letters>"
         "<negative>-5</negative><huge>99999999999999999999</huge><padded> 7 </padded><big>5000000000</big>");
    // Each tag is declared for the collection; both stores then have the same elements to merge.
    void* h = keyed ? open("Odd", tags) : open("Odd");
    for (const char* tag : tags) EXPECT_EQ(0, plugin.ALM_CountUp(h, tag));
    EXPECT_EQ(0, plugin.ALM_Terminate(&h));
    EXPECT_EQ("2019-01-01", item("Odd", "FirstTime"));
    const std::string content = readFile(countFile("Odd"));
    // Two dates went in; only the earlier-placed one may remain.
    EXPECT_EQ(content.find("<FirstTime>"), content.rfind("<FirstTime>"));
    EXPECT_EQ("1", item("Odd", "letters"));
    EXPECT_EQ("1", item("Odd", "negative"));
    EXPECT_EQ("1", item("Odd", "huge"));
    EXPECT_EQ("8", item("Odd", "padded"));
    EXPECT_EQ("65535", item("Odd", "big"));

    seed("NoDate", "<x>1</x>");
    h = keyed ? open("NoDate", {"x"}) : open("NoDate");
    EXPECT_EQ(0, plugin.ALM_CountUp(h, "x"));
    EXPECT_EQ(0, plugin.ALM_Terminate(&h));
    EXPECT_TRUE(std::regex_match(item("NoDate", "FirstTime"), std::regex("\\d{4}-\\d{2}-\\d{2}")));
    EXPECT_EQ("2", item("NoDate", "x"));
  }
}

// Calls ALM_Initialize directly, since open() always passes a version.
TEST_F(AlmSession, WithoutAVersionNeitherFileNorSurveyTextCarriesOne) {
  ASSERT_TRUE(velmora::kqplmlib::installSurveyBundle());
  const char* keys[] = {"x"};
  for (bool keyed : {false, true}) {
    SCOPED_TRACE(keyed ? "collection" : "data set");
    seed("NoVersion", "<FirstTime>2020-01-01</FirstTime><Version>0.9</Version><x>1</x>");
    void* h = nullptr;
    ASSERT_EQ(0, plugin.ALM_Initialize(&h, "NoVersion", nullptr, keyed ? keys : nullptr, keyed ? 1 : 0,
                                       nullptr, 0));
    EXPECT_EQ(0, plugin.ALM_CountUp(h, "x"));
    EXPECT_EQ(0, plugin.ALM_Terminate(&h));
    EXPECT_EQ("2", item("NoVersion", "x"));
    // The seeded 0.9 is removed, not kept: an old version would otherwise be attached to new
    // counts.
    EXPECT_EQ("<absent>", item("NoVersion", "Version"));
    ASSERT_FALSE(handoffs().empty());
    // The log grows from round to round, so the last line is the one this round added.
    EXPECT_EQ(std::string::npos, handoffs().back().find("<Version>")) << handoffs().back();
  }
}

// A FIFO where the count file should be is refused at once; nothing waits on it. One where its lock
// should be is no lock anyone could hold: it is replaced, and the count is written.
TEST_F(AlmSession, AFifoAtTheCountFileFailsAtOnceAndOneAtItsLockIsReplaced) {
  ASSERT_TRUE(velmora::kqplmlib::installSurveyBundle());
  const fs::path file = countFile("Pipe");
  const fs::path lock = file.string() + ".lock";
  for (const fs::path& fifo : {file, lock}) {
    for (bool keyed : {false, true}) {
      SCOPED_TRACE(fifo.filename().string() + (keyed ? " collection" : " data set"));
      fs::create_directories(fifo.parent_path());
      // A FIFO from the previous round may still be at either path, and mkfifo fails when the name
      // exists.
      fs::remove(file);
      fs::remove(lock);  // the lock file an earlier round left
      ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
      void* h = keyed ? open("Pipe", {"x"}) : open("Pipe");
      EXPECT_EQ(0, plugin.ALM_CountUp(h, "x"));
      // A plain open of a FIFO waits for its other end. The limit catches a termination that is
      // merely slow; one that never returned would not reach the check.
      const auto before = std::chrono::steady_clock::now();
      if (fifo == file) {
        EXPECT_EQ(-1, plugin.ALM_Terminate(&h));
        EXPECT_TRUE(fs::is_fifo(fifo));
      } else {
        EXPECT_EQ(0, plugin.ALM_Terminate(&h));
        // Looks at the entry itself without following a link, so the replacement must be a real
        // file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(lock)));
        EXPECT_EQ("1", item("Pipe", "x"));
      }
      EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    }
  }
}

// The count file's lock is the user's, not the application's: two applications (two executable
// names, so two bundle identifiers) counting into one count file name lose nothing.
TEST_F(AlmSession, TwoApplicationsSharingACountFileNameLoseNoCount) {
  ASSERT_TRUE(velmora::kqplmlib::installSurveyBundle());
  constexpr int kSessions = 15;
  constexpr int kCountsPerSession = 4;
  const fs::path apps = velmora::test::currentTestRoot() / "apps";
  fs::create_directories(apps);
  // The pipe is a starting gate: each child reads its standard input to the end, which comes only
  // when every write end is closed.
  int go[2];
  ASSERT_EQ(0, pipe(go));
  std::vector<pid_t> children;
  for (const char* name : {"first-app", "second-app"}) {
    const fs::path app = apps / name;
    // The copies differ only in name, and the name is what makes them two applications.
    fs::copy_file(ADMUTIL_COUNTING_APP, app);
    const std::string sessions = std::to_string(kSessions), counts = std::to_string(kCountsPerSession);
    const std::string pluginPath = VELMORA_TEST_PLUGINS_DIR "/qelbcladmutil.plugin";
    std::vector<char*> argv = {const_cast<char*>(app.c_str()),    const_cast<char*>(pluginPath.c_str()),
                               const_cast<char*>("Shared"),       const_cast<char*>(sessions.c_str()),
                               const_cast<char*>(counts.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, go[0], STDIN_FILENO);
    // A child that kept the write end would hold the gate shut for itself and for the other.
    posix_spawn_file_actions_addclose(&actions, go[1]);
    pid_t pid = -1;
    // Not fatal, so the gate is still opened and a child already started is still waited for; the
    // number of children is checked afterwards.
    EXPECT_EQ(0, posix_spawn(&pid, app.c_str(), &actions, nullptr, argv.data(), environ));
    posix_spawn_file_actions_destroy(&actions);
    if (pid > 0) children.push_back(pid);
  }
  close(go[0]);
  close(go[1]);  // both start now
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  ASSERT_EQ(2u, children.size());
  // 2 applications times 15 sessions times 4 counts gives 120; a lost update between reading and
  // writing the file would leave less. Each of the 30 sessions also hands on one line.
  EXPECT_EQ(std::to_string(2 * kSessions * kCountsPerSession), item("Shared", "hits"));
  EXPECT_EQ(static_cast<size_t>(2 * kSessions), handoffs().size());
}

TEST_F(AlmSession, TwoProcessesMergingIntoOneFileLoseNoCount) {
  ASSERT_TRUE(velmora::kqplmlib::installSurveyBundle());
  constexpr int kSessions = 15;
  constexpr int kCountsPerSession = 4;
  // The body counts failures and returns a status, because an expectation that fails in a child
  // process does not reach the parent's test result.
  EXPECT_TRUE(velmora::test::runInChildrenAtOnce(2, [&](int) {
    int failures = 0;
    for (int s = 0; s < kSessions; ++s) {
      void* h = nullptr;
      failures += plugin.ALM_Initialize(&h, "Shared", "1.0", nullptr, 0, nullptr, 0) != 0;
      for (int c = 0; c < kCountsPerSession; ++c) failures += plugin.ALM_CountUp(h, "hits") != 0;
      failures += plugin.ALM_Terminate(&h) != 0;
    }
    return failures == 0 ? 0 : 1;
  }));
  // Again 120 counts and 30 hand-offs, this time from two processes of the same executable.
  EXPECT_EQ(std::to_string(2 * kSessions * kCountsPerSession), item("Shared", "hits"));
  EXPECT_EQ(static_cast<size_t>(2 * kSessions), handoffs().size());
}

}  // namespace

}  // namespace velmora::survey::test
