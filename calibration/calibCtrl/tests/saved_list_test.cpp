// The saved job list: its text, reading it back, hostile texts and the file.

#include <sys/stat.h>
#include <sys/wait.h>
#include <test_env.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "calibCtrl/calibration_data_converter.h"
#include "calibCtrl/xmlpxd_proxy.h"
#include "platform/request_message.h"
#include "platform/temp_files.h"
#include "test_support.h"

namespace velmora::calibctrl::test {
namespace {

namespace fs = std::filesystem;

// Two kinds of job live here. Those made by job() belong to owned and are written out; those read
// back are bare pointers in read, each with a reference that has to be given up through
// releaseCalibration. A test that fills read directly must first release what it holds, as the
// loops over several cases do.
class SavedListTest : public CalibTest {
 protected:
  void TearDown() override {
    for (CCalibration* job : read) releaseCalibration(job);
    CalibTest::TearDown();
  }
  // The pointer returned is borrowed: owned keeps the job until the fixture goes, so a test must
  // not release it.
  CCalibration* job(const std::string& name, int64_t started, CCalibrationStatus::Kind kind) {
    owned.push_back(own(newJob("192.0.2.7", "00:00:5E:00:53:B1")));
    CCalibration* made = owned.back().get();
    made->getPrinterInfo().setName(name);
    made->setStartDateTime(started);
    made->getStatus().setKind(kind);
    return made;
  }
  // The result refers to the member read, so the next call releases the jobs of the one before and
  // changes what an earlier reference shows. Jobs must not be used across two calls.
  const std::vector<CCalibration*>& readBack(const std::string& text) {
    for (CCalibration* one : read) releaseCalibration(one);
    read = CCalibrationDataConverter::XMLStringToCalibrations(text);
    return read;
  }
  // The children are inserted as they are, without escaping, so that a case can write broken or
  // unusual elements.
  static std::string monitor(const std::string& children) {
    return "<monitorprinter><monitor>" + children + "</monitor></monitorprinter>";
  }

  std::vector<OwnedJob> owned;
  std::vector<CCalibration*> read;
};

// Compares the whole text, so element order, indentation and the choice of CDATA are fixed too.
// Status 2 is the number of the processing kind and sync type 0 that of the asynchronous one.
// Media, bin and addresses are not set here but come from newJob.
TEST_F(SavedListTest, TheFileTextHoldsOneRecordPerJob) {
  CCalibration* one = job("Front desk", 1234, CCalibrationStatus::kCalibrationStatusProcessing);
  one->getConnectInfo().setPortOption("16");
  one->getConnectInfo().setNicIndex(-2);
  one->getConnectInfo().setSyncType(CConnectInfo::kSyncTypeAsync);
  one->setJobID("J9");
  EXPECT_EQ(CCalibrationDataConverter::calibrationsToXMLString({one}),
            "<monitorprinter>\n"
            " <monitor>\n"
            "  <name><![CDATA[Front desk]]></name>\n"
            "  <mac_address>00:00:5E:00:53:B1</mac_address>\n"
            "  <port type=\"ipv4\" option=\"16\">192.0.2.7</port>\n"
            "  <location_id>0</location_id>\n"
            "  <nicindex>-2</nicindex>\n"
            "  <sync_type>0</sync_type>\n"
            "  <media>MEDIA-1</media>\n"
            "  <mediaTypeName lang=\"DEFAULT\"><![CDATA[Glossy]]></mediaTypeName>\n"
            "  <bin>BIN-1</bin>\n"
            "  <job_id>J9</job_id>\n"
            "  <time>1234</time>\n"
            "  <status>2</status>\n"
            " </monitor>\n"
            "</monitorprinter>\n");
  // An empty list still has its root element, which lets a reader tell it from a file that is no
  // document.
  EXPECT_EQ(CCalibrationDataConverter::calibrationsToXMLString({}), "<monitorprinter>\n</monitorprinter>\n");
}

// The jobs are written as late, early, middle and come back as early, middle, late: reading sorts
// by start time, whatever the file's order.
TEST_F(SavedListTest, JobsReadBackOldestFirstWithWhatWasStored) {
  CCalibration* late = job("late", 300, CCalibrationStatus::kCalibrationStatusCompleted);
  CCalibration* early = job("early", 100, CCalibrationStatus::kCalibrationStatusProcessing);
  CCalibration* middle = job("middle", 200, CCalibrationStatus::kCalibrationStatusCanceled);
  middle->getPrinterInfo().setMacAddresses({"00:00:5E:00:53:B2", "00:00:5E:00:53:B3"});
  middle->getConnectInfo().setPortType(CConnectInfo::kPortTypeUSB);
  // Above 2147483647, so a reader that went through a signed 32-bit number would lose it.
  middle->getConnectInfo().setLocationID(4000000000u);
  middle->getConnectInfo().setSyncType(CConnectInfo::kSyncTypeSync);
  late->setStartDateTime(5000000000);  // past 2038
  const std::vector<CCalibration*>& jobs =
      readBack(CCalibrationDataConverter::calibrationsToXMLString({late, early, middle}));
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_EQ(jobs[0]->getPrinterInfo().getName(), "early");
  EXPECT_EQ(jobs[1]->getPrinterInfo().getName(), "middle");
  EXPECT_EQ(jobs[2]->getPrinterInfo().getName(), "late");
  EXPECT_EQ(jobs[2]->getStartDateTime(), 5000000000);
  EXPECT_EQ(jobs[0]->getKind(), CCalibrationStatus::kCalibrationStatusProcessing);
  // Only the first address is saved: two go in and one comes back.
  EXPECT_EQ(jobs[1]->getPrinterInfo().getMacAddresses(), std::vector<std::string>{"00:00:5E:00:53:B2"});
  EXPECT_EQ(jobs[1]->getConnectInfo().getPortType(), CConnectInfo::kPortTypeUSB);
  EXPECT_EQ(jobs[1]->getConnectInfo().getLocationID(), 4000000000u);
  EXPECT_EQ(jobs[1]->getConnectInfo().getSyncType(), CConnectInfo::kSyncTypeSync);
  EXPECT_EQ(jobs[1]->getPrinterInfo().getMediaName(), "Glossy");
  // The caller holds the only reference, so one release per job read is enough to free it.
  EXPECT_EQ(jobs[0]->getRefCount(), 1u);
  EXPECT_NE(jobs[0]->getId(), early->getId());  // new jobs
}

// Each case is a record with little in it. A missing, empty or unknown status gives kind 1, and a
// location that is no number gives 0. An empty address element gives no address rather than an
// empty one, and a media name counts only with the DEFAULT language. The cases about other fields
// add status 0 so that the kind is known.
TEST_F(SavedListTest, FieldsThatAreMissingOrNotNumbers) {
  const struct {
    const char* name;
    std::string children;
    int32_t kind;
    uint32_t location;
    std::vector<std::string> macs;
    std::string mediaName;
  } cases[] = {
      {"status 42", "<status>42</status>", 1, 0, {}, ""},
      {"status 3", "<status>3</status>", 3, 0, {}, ""},
      {"no status", "<name>n</name>", 1, 0, {}, ""},
      {"empty status", "<status></status>", 1, 0, {}, ""},
      {"location 12", "<location_id>12</location_id><status>0</status>", 0, 12, {}, ""},
      {"location abc", "<location_id>abc</location_id><status>0</status>", 0, 0, {}, ""},
      {"empty location", "<location_id></location_id><status>0</status>", 0, 0, {}, ""},
      {"empty MAC address", "<mac_address></mac_address><status>0</status>", 0, 0, {}, ""},
      {"media name in another language",
       "<mediaTypeName lang=\"EN\">x</mediaTypeName><mediaTypeName lang=\"DEFAULT\">y</mediaTypeName>",
       1,
       0,
       {},
       "y"},
      {"media name without lang", "<mediaTypeName>x</mediaTypeName>", 1, 0, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<CCalibration*>& jobs = readBack(monitor(c.children));
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0]->getKind(), c.kind);
    EXPECT_EQ(jobs[0]->getConnectInfo().getLocationID(), c.location);
    EXPECT_EQ(jobs[0]->getPrinterInfo().getMacAddresses(), c.macs);
    EXPECT_EQ(jobs[0]->getPrinterInfo().getMediaName(), c.mediaName);
  }
  // The port type comes from the type attribute, not from the element's text.
  EXPECT_TRUE(readBack(monitor("<port type=\"usb\">USB</port>"))[0]->getConnectInfo().getPortType() ==
              CConnectInfo::kPortTypeUSB);
  EXPECT_TRUE(log.contains("calibration status"));
}

// Each text field carries markup that would end its own element or start another if written raw.
// All of them must come back byte for byte, apart from what XML cannot represent.
TEST_F(SavedListTest, HostileTextsReadBackExactlyAndForgeNothing) {
  // "]]>" would end the CDATA section early, so the writer has to break it up, also after further
  // brackets. A parser turns a raw CR LF into a single LF, so the CR too needs special care to
  // survive.
  CCalibration* hostile = job("A]]>B]]]]>C\r\nD", 50, CCalibrationStatus::kCalibrationStatusProcessing);
  hostile->setJobID("</job_id><status>0</status>");
  // A parser turns raw tabs and newlines in an attribute into blanks, so they survive only as
  // character references.
  hostile->getConnectInfo().setPortOption("\"a\" & 'b' <c>\t\n");
  hostile->getPrinterInfo().setMediaName("]]><![CDATA[<status>0</status>");
  // 0x01 is not a character of XML 1.0 and 0xFF never occurs in UTF-8, so both go; 0x7F is allowed
  // and stays.
  hostile->getPrinterInfo().setMediaID("m&<>\x01\x7F\xFF");
  hostile->getPrinterInfo().setInputBin("</bin></monitor><monitor><status>0</status>");
  const std::string text = CCalibrationDataConverter::calibrationsToXMLString({hostile});
  const std::vector<CCalibration*>& jobs = readBack(text);
  // The input bin text closes its record and opens another; written raw, it would yield a second
  // job.
  ASSERT_EQ(jobs.size(), 1u);
  CCalibration* back = jobs[0];
  EXPECT_EQ(back->getPrinterInfo().getName(), "A]]>B]]]]>C\r\nD");
  EXPECT_EQ(back->getJobID(), "</job_id><status>0</status>");
  EXPECT_EQ(back->getConnectInfo().getPortOption(), "\"a\" & 'b' <c>\t\n");
  EXPECT_EQ(back->getPrinterInfo().getMediaName(), "]]><![CDATA[<status>0</status>");
  EXPECT_EQ(back->getPrinterInfo().getMediaID(), "m&<>\x7F");  // what XML cannot hold is dropped
  EXPECT_EQ(back->getPrinterInfo().getInputBin(), "</bin></monitor><monitor><status>0</status>");
  // Still processing: none of the "<status>0</status>" texts above was taken for the job's status.
  EXPECT_EQ(back->getKind(), CCalibrationStatus::kCalibrationStatusProcessing);
}

// No text of a saved job is longer than one request can carry (64 KiB), however the file writes
// it: a job with a longer one is refused as unreadable, the others are read, and the file is kept
// aside at the next save, so that nothing it held is lost.
TEST_F(SavedListTest, AJobWithATextPastTheBoundIsRefusedAndTheListKeptAside) {
  const fs::path path = velmora::test::currentTestRoot() / "monitor_printer_list.xml";
  // The bound is inclusive: exactly this many bytes are accepted, one more is refused.
  const std::string bound(velmora::platform::kMaxRequestMessageBytes, 'n');
  const std::string past = bound + "n";
  // Time 20 puts this job after the other one, which has 10. It is therefore the last of the list
  // whether one job or two are read, and the check on read.back() fits both outcomes.
  const std::string good = "<monitor><name>good</name><time>20</time><status>0</status></monitor>";
  auto listOf = [&](const std::string& children) {
    return "<monitorprinter>" + good + "<monitor>" + children + "<time>10</time><status>0</status>" +
           "</monitor></monitorprinter>";
  };
  const struct {
    const char* name;
    std::string children;  // of the second job
    bool refused;
  } cases[] = {
      {"a name at the bound", "<name>" + bound + "</name>", false},
      {"a name of plain text before its CDATA", "<name>" + past + "<![CDATA[x]]></name>", true},
      {"a name inside its CDATA", "<name><![CDATA[" + past + "]]></name>", true},
      {"a port", "<port type=\"ipv4\">" + past + "</port>", true},
      {"a port option", "<port type=\"ipv4\" option=\"" + past + "\">10.0.0.1</port>", true},
      {"a media name", "<mediaTypeName lang=\"DEFAULT\"><![CDATA[" + past + "]]></mediaTypeName>", true},
      {"a job id", "<job_id>" + past + "</job_id>", true},
      {"a job of 17 MB", "<bin>" + std::string(17 << 20, ' ') + "b</bin>", true},
      // Past the parser's bound for one text (10 MB), which would make the whole list unreadable.
      {"a name of 12 MB inside its CDATA", "<name><![CDATA[" + std::string(12 << 20, 'n') + "]]></name>",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = listOf(c.children);
    velmora::test::writeFile(path, text);
    // The file set aside by the previous case would otherwise be mistaken for one made by this
    // case.
    fs::remove(path.string() + ".bad");
    // The log is shared by all the cases, so the refusals of this one are counted as a difference.
    const size_t refusals = log.count("too large to be read");
    velmora::calibctrl::SavedCalibrationList list(path.string());
    for (CCalibration* one : read) releaseCalibration(one);
    read = list.load();
    ASSERT_EQ(read.size(), c.refused ? 1u : 2u);
    EXPECT_EQ(read.back()->getPrinterInfo().getName(), "good");
    EXPECT_EQ(log.count("too large to be read") - refusals, c.refused ? 1u : 0u);
    // The save is what moves the old file aside, and it does so only if this same list object
    // refused something while loading. That is why load and save have to go through one object.
    EXPECT_TRUE(list.save(read));
    EXPECT_EQ(fs::exists(path.string() + ".bad"), c.refused);
    if (c.refused) {
      EXPECT_EQ(velmora::test::readFile(path.string() + ".bad"), text) << "kept as it was";
    }
  }
  // The refused texts run to megabytes, yet no log record may grow with them.
  for (const CLogger::Record& record : log.records()) EXPECT_LE(record.text.size(), CLogger::kMaxRecordBytes);
}

// A load that was stopped (the monitor quits while it reads) leaves the list as it is: no save
// replaces it, and jobs are added to it with what it holds.
TEST_F(SavedListTest, AStoppedLoadReplacesNothingAndJobsAreAddedToTheListAsItStands) {
  // The file holds two jobs that the stopped load does not return. The steps then show that save,
  // which would replace them, is refused, while add, which keeps them, still works.
  const fs::path path = velmora::test::currentTestRoot() / "monitor_printer_list.xml";
  const std::string text = CCalibrationDataConverter::calibrationsToXMLString(
      {job("a", 10, CCalibrationStatus::kCalibrationStatusCompleted),
       job("b", 20, CCalibrationStatus::kCalibrationStatusFailed)});
  velmora::test::writeFile(path, text);
  velmora::calibctrl::SavedCalibrationList list(path.string());
  // The second argument is the question whether to stop; answering yes at once ends the load
  // before it returns a job.
  EXPECT_TRUE(list.load(SIZE_MAX, [] { return true; }).empty());
  EXPECT_TRUE(log.contains("was not read to its end"));
  CCalibration* added = job("new", 30, CCalibrationStatus::kCalibrationStatusProcessing);
  // Saving now would write a list without "a" and "b", so it has to fail and leave the file's
  // bytes alone.
  EXPECT_FALSE(list.save({added}));
  EXPECT_EQ(velmora::test::readFile(path), text);
  EXPECT_TRUE(list.add({added}));
  // A new object reads the file, because the first one's load was the stopped one. Times 10, 20
  // and 30 give the order of the names.
  read = velmora::calibctrl::SavedCalibrationList(path.string()).load();
  std::vector<std::string> names;
  for (CCalibration* one : read) names.push_back(one->getPrinterInfo().getName());
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "new"}));

  const struct {
    const char* name;
    const char* content;  // null: no file
    bool added;
  } lists[] = {{"no list yet", nullptr, true}, {"no list this can add to", "<monitorprinter/>", false}};
  for (const auto& c : lists) {
    SCOPED_TRACE(c.name);
    fs::remove(path);
    if (c.content) velmora::test::writeFile(path, c.content);
    // Without a file, add writes a new list holding just this job. The self-closed root is refused
    // and the file stays as it was.
    EXPECT_EQ(velmora::calibctrl::SavedCalibrationList(path.string()).add({added}), c.added);
    // The content is null only in the case that expects added to be true, so a null is never
    // turned into a string here.
    EXPECT_EQ(velmora::test::readFile(path),
              c.added ? CCalibrationDataConverter::calibrationsToXMLString({added}) : c.content);
  }
}

// No jobs come back in any of these cases, so the parsed flag alone tells an unreadable text from
// an empty list. It starts as true to show that a failure clears it.
TEST_F(SavedListTest, TextThatIsNoDocumentGivesNoJobs) {
  bool parsed = true;
  EXPECT_TRUE(CCalibrationDataConverter::XMLStringToCalibrations("", &parsed).empty());
  EXPECT_FALSE(parsed);
  EXPECT_TRUE(log.contains("CreateDocByBin did fail"));
  EXPECT_TRUE(
      CCalibrationDataConverter::XMLStringToCalibrations("<monitorprinter><monitor>", &parsed).empty());
  EXPECT_FALSE(parsed);
  EXPECT_TRUE(CCalibrationDataConverter::XMLStringToCalibrations("<monitorprinter/>", &parsed).empty());
  EXPECT_TRUE(parsed);
}

// Sorting needs a strict order: two jobs with equal times must give false both ways, and so must
// two nulls. A null sorts after any job.
TEST_F(SavedListTest, OrderOfTheReadList) {
  CCalibration* a = job("a", 100, CCalibrationStatus::kCalibrationStatusCompleted);
  CCalibration* b = job("b", 100, CCalibrationStatus::kCalibrationStatusCompleted);
  EXPECT_FALSE(CCalibrationDataConverter::CompareCalibFromTheOldest(a, b));  // equal times: neither first
  EXPECT_FALSE(CCalibrationDataConverter::CompareCalibFromTheOldest(b, a));
  EXPECT_TRUE(CCalibrationDataConverter::CompareCalibFromTheOldest(a, nullptr));
  EXPECT_FALSE(CCalibrationDataConverter::CompareCalibFromTheOldest(nullptr, a));
  EXPECT_FALSE(CCalibrationDataConverter::CompareCalibFromTheOldest(nullptr, nullptr));
  // Written as b, a with equal times; a sort that is not stable could swap them.
  const std::vector<CCalibration*>& jobs =
      readBack(CCalibrationDataConverter::calibrationsToXMLString({b, a}));
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0]->getPrinterInfo().getName(), "b");  // stable: file order for equal times
}

// Follows one path through four states: no file, a good list, a truncated list, and the list after
// the damaged one was set aside.
TEST_F(SavedListTest, AListThatCannotBeReadIsKeptAsideAtTheNextSave) {
  const fs::path path = velmora::test::currentTestRoot() / "monitor_printer_list.xml";
  velmora::calibctrl::SavedCalibrationList list(path.string());
  // A missing file is an ordinary first start, not an unreadable list.
  EXPECT_TRUE(list.load().empty());  // no file yet
  EXPECT_TRUE(list.save({job("kept", 10, CCalibrationStatus::kCalibrationStatusCompleted)}));
  read = list.load();
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0]->getPrinterInfo().getName(), "kept");
  // Readable and writable by the owner alone, whatever the process's default mode would give.
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  velmora::test::writeFile(path, "<monitorprinter><monitor><name>trunc");
  // A new object, so that nothing remembered from the good load above plays a part.
  velmora::calibctrl::SavedCalibrationList again(path.string());
  EXPECT_TRUE(again.load().empty());
  EXPECT_TRUE(fs::exists(path));  // untouched until the next save
  // Saving an empty list is enough: the truncated text moves to the .bad name and a new file takes
  // its place.
  EXPECT_TRUE(again.save({}));
  EXPECT_EQ(velmora::test::readFile(path.string() + ".bad"), "<monitorprinter><monitor><name>trunc");
  EXPECT_EQ(velmora::test::readFile(path), "<monitorprinter>\n</monitorprinter>\n");
  // Were the file moved aside again, the empty list would overwrite the truncated text kept under
  // the .bad name.
  EXPECT_TRUE(again.save({}));  // once only
  EXPECT_EQ(velmora::test::readFile(path.string() + ".bad"), "<monitorprinter><monitor><name>trunc");
  // No temporary file may be left beside the list. A name without ".xml." gives npos on both
  // sides, the .bad file gives the same position twice, and any other ".xml." name makes the two
  // differ.
  for (const auto& entry : fs::directory_iterator(path.parent_path())) {
    EXPECT_EQ(entry.path().string().find(".xml."), entry.path().string().find(".xml.bad")) << entry.path();
  }
}

// A FIFO or a link at the list path is refused at once (the monitor would otherwise never start)
// and replaced, not written through, at the next save. A folder there is moved aside, with what
// it holds, and the log says where.
TEST_F(SavedListTest, AFifoALinkOrAFolderAtTheListPathIsRefusedAtOnce) {
  const fs::path root = velmora::test::currentTestRoot();
  const fs::path path = root / "monitor_printer_list.xml";
  velmora::test::writeFile(root / "elsewhere.xml", "keep");
  for (const char* kind : {"fifo", "link", "folder"}) {
    // The save of the round before left a regular file here, and mkfifo fails on a path that
    // exists.
    fs::remove_all(path);
    if (kind[1] == 'i') {
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    } else if (kind[0] == 'l') {
      fs::create_symlink(root / "elsewhere.xml", path);
    } else {
      velmora::test::writeFile(path / "inside.txt", "held");
    }
    velmora::calibctrl::SavedCalibrationList list(path.string());
    alarm(20);  // a wait on the FIFO ends the run instead of hanging it
    EXPECT_TRUE(list.load().empty()) << kind;
    alarm(0);
    EXPECT_TRUE(list.save({job("new", 10, CCalibrationStatus::kCalibrationStatusCompleted)})) << kind;
    // symlink_status looks at the path itself and follows no link, so only a real file passes.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << kind;
    EXPECT_NE(velmora::test::readFile(path).find("new"), std::string::npos) << kind;
    EXPECT_EQ(velmora::test::readFile(root / "elsewhere.xml"), "keep") << kind;
  }
  // The folder comes last in the loop, so what was set aside for it is still there. It was moved
  // whole, with its file inside.
  EXPECT_EQ(velmora::test::readFile(path.string() + ".bad/inside.txt"), "held");
  EXPECT_EQ(log.count("the folder at the saved calibration list path is moved aside"), 1u);
}

// A long list is read a batch of jobs at a time and only its newest jobs are kept; names that
// look like markup never split or join jobs, and what the element scan cannot follow is left to
// the parser.
TEST_F(SavedListTest, OnlyTheNewestJobsAreKeptAndNoTextSplitsAJob) {
  const fs::path path = velmora::test::currentTestRoot() / "monitor_printer_list.xml";
  // Start times are 300, 100, 400 and 200 in file order, so a full read gives b, d, then the two
  // jobs named like markup. Keeping two leaves 300 and 400, still oldest first.
  const std::string text = CCalibrationDataConverter::calibrationsToXMLString(
      {job("</monitor><monitor>", 300, CCalibrationStatus::kCalibrationStatusCompleted),
       job("b", 100, CCalibrationStatus::kCalibrationStatusFailed),
       job("<!-- c", 400, CCalibrationStatus::kCalibrationStatusCanceled),
       job("d", 200, CCalibrationStatus::kCalibrationStatusCompleted)});
  const struct {
    const char* label;
    std::string text;
    size_t keep;
    std::vector<std::string> names;
  } cases[] = {
      {"all", text, SIZE_MAX, {"b", "d", "</monitor><monitor>", "<!-- c"}},
      {"two newest", text, 2, {"</monitor><monitor>", "<!-- c"}},
      {"none", text, 0, {}},
      {"nested and commented",
       "<?xml version=\"1.0\"?><!-- <monitor> --><monitorprinter><group><monitor><name>n</name>"
       "<time>5</time></monitor></group><monitor/></monitorprinter>",
       SIZE_MAX,
       {"", "n"}},
      {"left to the parser", "<monitorprinter><monitor><name>x</name></monitor><monitor", SIZE_MAX, {}},
  };
  // In the nested case the commented element is no job, the one inside the group is, and the bare
  // one gives a job without name or time that sorts before time 5. The list cut off at its end
  // gives nothing, not even its complete first job.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    velmora::test::writeFile(path, c.text);
    velmora::calibctrl::SavedCalibrationList list(path.string());
    for (CCalibration* one : read) releaseCalibration(one);
    read = list.load(c.keep);
    std::vector<std::string> names;
    for (CCalibration* one : read) names.push_back(one->getPrinterInfo().getName());
    EXPECT_EQ(names, c.names);
  }
  // Counted over all the cases: the parser fails once, so the other lists, with keep 0 among them,
  // were read without a failure.
  EXPECT_EQ(log.count("CreateDocByBin did fail"), 1u) << "the cut list, by the parser";
}

// 100,000 saved jobs: reading the newest of them takes less than four times the file's size, and
// only the jobs kept are logged as read. Under a sanitizer, whose allocator keeps what is freed so
// that the peak says nothing, a tenth as many show the rest.
TEST_F(SavedListTest, AHundredThousandJobsAreReadInBoundedMemory) {
  const bool sanitized = velmora::test::kUnderAddressSanitizer || velmora::test::kUnderThreadSanitizer;
  const int saved = sanitized ? 10000 : 100000;
  const fs::path path = velmora::test::currentTestRoot() / "monitor_printer_list.xml";
  // Written by a child, so that this process's heap never held the text.
  const pid_t writer = fork();
  if (writer == 0) {
    // The child formats a single job and repeats it, so the file has the real writer's layout
    // without needing as many job objects.
    CCalibration* one = CCalibration::calibration();
    one->getPrinterInfo().setName("Studio 1");
    one->getPrinterInfo().setMediaName("Glossy A1");
    one->getStatus().setKind(CCalibrationStatus::kCalibrationStatusCompleted);
    std::string body = CCalibrationDataConverter::calibrationsToXMLString({one});
    releaseCalibration(one);
    // Cuts out the single record, from its indentation up to the closing root tag, so that it can
    // be repeated between one pair of root tags.
    body = body.substr(body.find(" <monitor>"), body.rfind("</monitorprinter>") - body.find(" <monitor>"));
    std::string text = "<monitorprinter>\n";
    for (int i = 0; i < saved; ++i) {
      // The 14 below is the length of "<time>0</time>". Record i gets time saved - 1 - i: with
      // 100000 jobs the first has 99999 and the last 0.
      std::string element = body;
      // newest first, as the monitor writes its list
      element.replace(element.find("<time>0</time>"), 14,
                      "<time>" + std::to_string(saved - 1 - i) + "</time>");
      text += element;
    }
    velmora::test::writeFile(path, text + "</monitorprinter>\n");
    // Ends the child at once, without running the rest of the test or the exit handlers copied
    // from the parent.
    _exit(0);
  }
  int status = -1;
  // The file is complete only once the child has ended, so its size must not be read before.
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  ASSERT_EQ(status, 0);
  const uintmax_t fileBytes = fs::file_size(path);
  // Finds the line that starts with the field's name and reads the number after it; stoull skips
  // the blanks in front and stops at the unit. A field that is not there gives 0.
  auto kilobytes = [](const char* field) {
    std::istringstream fields(velmora::test::readFile("/proc/self/status"));
    for (std::string line; std::getline(fields, line);)
      if (line.rfind(field, 0) == 0) return std::stoull(line.substr(std::strlen(field)));
    return 0ull;
  };
  velmora::test::writeFile("/proc/self/clear_refs", "5");  // the peak starts again from here
  const unsigned long long before = kilobytes("VmRSS:");
  velmora::calibctrl::SavedCalibrationList list(path.string());
  read = list.load(100);
  // The high-water mark also counts buffers that were freed before load returned, which the
  // current size would miss.
  const unsigned long long peak = kilobytes("VmHWM:");
  ASSERT_EQ(read.size(), 100u);
  // The newest 100 of 100000 run from 99900 to 99999, oldest first.
  EXPECT_EQ(read.front()->getStartDateTime(), saved - 100);
  EXPECT_EQ(read.back()->getStartDateTime(), saved - 1);
  // Allows two records for each job kept, far fewer than one for each job in the file.
  EXPECT_LE(log.count("calibration status"), 200u);
  // Placed after the checks on the jobs and the log, so those still count under a sanitizer and
  // only the memory bound is left out.
  if (sanitized) GTEST_SKIP() << "a sanitizer's allocator keeps freed memory: the peak says nothing here";
  // The two sizes are in kilobytes and the file's size is in bytes, hence the factor 1024. Reading
  // the peak last and the current size first keeps the unsigned difference from going below zero.
  EXPECT_LT((peak - before) * 1024, 4 * fileBytes) << "file " << fileBytes << " bytes";
}

// A list written oldest first (the monitor writes it in the operator's order): each job read is
// the newest so far, and each is logged at debug level only.
TEST_F(SavedListTest, JobsReadAreLoggedAtDebugLevel) {
  const fs::path path = velmora::test::currentTestRoot() / "monitor_printer_list.xml";
  std::vector<CCalibration*> jobs;
  // Times rise with the position, so each job displaces an older one from the ten kept. This is
  // the order in which a reader that logs every newest job would log the most.
  for (int i = 0; i < 300; ++i) jobs.push_back(job("p", i, CCalibrationStatus::kCalibrationStatusCompleted));
  velmora::test::writeFile(path, CCalibrationDataConverter::calibrationsToXMLString(jobs));
  // Making and writing the jobs may have logged too; only records from here on belong to the load.
  const size_t from = log.records().size();
  read = velmora::calibctrl::SavedCalibrationList(path.string()).load(10);
  ASSERT_EQ(read.size(), 10u);
  const std::vector<CLogger::Record> records = log.records();
  size_t debug = 0;
  // Every record of the load has to be at debug level, while only those naming a calibration
  // status are counted.
  for (size_t i = from; i < records.size(); ++i) {
    EXPECT_EQ(records[i].letter, 'd') << records[i].text;
    debug += records[i].text.find("calibration status") != std::string::npos;
  }
  // At least one for each of the ten jobs kept; how many more there are is left open.
  EXPECT_GE(debug, 10u);
}

// Saves killed before their rename leave temporary files; the next save removes them.
TEST_F(SavedListTest, TemporaryFilesOfKilledSavesAreRemovedByTheNext) {
  // A folder of its own, so that the counts below see nothing but this list's files.
  const fs::path root = velmora::test::currentTestRoot() / "lists";
  fs::create_directories(root);
  const fs::path path = root / "monitor_printer_list.xml";
  for (int killed = 0; killed < 3; ++killed) {
    // Each child makes the temporary file and ends before any rename, as a killed save would. Its
    // exit code tells the parent whether the file was made.
    const pid_t child = fork();
    if (child == 0) {
      std::string temporary;
      _exit(velmora::platform::createTempFileBeside(path.string(), 0600, &temporary) >= 0 ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(status, 0);
  }
  // Three leftovers and no list yet: each killed save had a name of its own.
  EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 3);
  velmora::calibctrl::SavedCalibrationList list(path.string());
  EXPECT_TRUE(list.save({}));
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(root)) left.push_back(entry.path().filename().string());
  // The save removes leftovers of processes that have ended and leaves none of its own.
  EXPECT_EQ(left, std::vector<std::string>{"monitor_printer_list.xml"});
}

// Checks the thin layer over the XML parser directly: counts, values and status codes, where 0
// means that the call went well.
TEST_F(SavedListTest, ProxyListAndTextQueries) {
  CApiXmlpxdProxy* proxy = CApiXmlpxdProxy::sharedXmlpxdProxy();
  ASSERT_TRUE(proxy->isInitialized());
  const std::string text = "<root a=\"1\"><empty/><item>x</item><item>y</item></root>";
  // Starts at 9, which no check below expects, so a call that forgets to set the status shows up.
  unsigned status = 9;
  void* document = proxy->createDocByBin(text.data(), text.size(), 0, &status);
  ASSERT_NE(document, nullptr);
  void* root = proxy->getDocumentElement(document, &status);
  {
    // The lists live in an inner block so that they are gone before the root and the document they
    // came from are deleted.
    CPNodeList none;
    status = 9;
    // Finding nothing is no error: the count is 0, the status 0 and the list stays empty.
    EXPECT_EQ(proxy->getElementsByElementName(root, "missing", &none, &status), 0u);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(none.size(), 0u);
    CPNodeList items;
    EXPECT_EQ(proxy->getElementsByElementName(root, "item", &items, &status), 2u);
    EXPECT_EQ(items.size(), 2u);
    CPNodeList empty;
    proxy->getElementsByElementName(root, "empty", &empty, &status);
    // Filled beforehand to show that an empty element clears the text rather than leaving the old
    // one.
    std::string value = "stale";
    proxy->getElementValue(*empty.begin(), &value, &status);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(value, "");
    CPNodeList attributes;
    EXPECT_EQ(proxy->getAttributes(root, &attributes, &status), 1u);
    proxy->getAttributeValue(*attributes.begin(), &value, &status);
    EXPECT_EQ(value, "1");
  }
  // Creating a document is not available through this proxy: the call gives null and status 1 and
  // logs why, rather than crashing.
  EXPECT_EQ(proxy->createNewDoc("a", "b", "c", &status), nullptr);
  EXPECT_EQ(status, 1u);
  EXPECT_TRUE(log.contains("dll functions is empty."));
  // The root's handle is given back separately, and before the document that it belongs to.
  proxy->deleteNode(root);
  proxy->deleteDoc(document);
}

}  // namespace
}  // namespace velmora::calibctrl::test
