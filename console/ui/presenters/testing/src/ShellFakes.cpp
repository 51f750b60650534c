/*
 * Merges two sources into one ordered journal: entries pushed directly by the fakes, and usage or
 * analytics reports read from the log file. reportOf() turns a log record into a short entry, and
 * takeReports() adds those not yet read. Pushing, reading and clearing all take the log's new
 * records first, which keeps the two sources in order. The fake main window writes its calls into
 * the same journal.
 */
#include "console/testing/ShellFakes.h"

#include <algorithm>
#include <filesystem>

#include "Logger/test_logger.h"

namespace velmora::console::testing {

namespace {

// The text between prefix and suffix of a whole message; none when it has not that form.
std::optional<std::string> between(const std::string& message, const std::string& prefix,
                                   const std::string& suffix) {
  // The length test comes first so that prefix and suffix cannot overlap and the subtractions
  // cannot wrap below zero. With prefix "analytics screen " (17 characters) and suffix ".", the 22
  // characters of "analytics screen Main." give the 4 characters "Main".
  if (message.size() < prefix.size() + suffix.size() || message.compare(0, prefix.size(), prefix) != 0 ||
      message.compare(message.size() - suffix.size(), suffix.size(), suffix) != 0)
    return std::nullopt;
  return message.substr(prefix.size(), message.size() - prefix.size() - suffix.size());
}

}  // namespace

// Gives the journal entry for a known report, or none for any other record. The patterns must
// agree with the logger's wording to the letter, or the entry is silently missing.
std::optional<std::string> reportOf(const std::string& logRecord) {
  const std::string message = velmora::logger::test::messageOf(logRecord);
  const std::string off = ": counting is off.";
  if (auto text = between(message, "usage counter ", " counted up" + off)) return "count " + *text;
  if (auto text = between(message, "usage counter ", off)) {
    // This form is tried before " set to ", which it also contains; the other order would give
    // "string X=the number 0" instead of "count X=0". The 19 and the 8 below are the lengths of
    // the two separators.
    const size_t number = text->find(" set to the number ");
    if (number != std::string::npos)
      return "count " + text->substr(0, number) + "=" + text->substr(number + 19);
    const size_t set = text->find(" set to ");
    if (set != std::string::npos) return "string " + text->substr(0, set) + "=" + text->substr(set + 8);
  }
  if (auto version = between(message, "usage counting is off (version ", ")."))
    return "counters Initialize " + *version;
  if (message == "m_pAdmUtil is NULL.") return "counters Terminate";
  if (auto text = between(message, "analytics initialized for ", ".")) return "analytics Initialize " + *text;
  if (message == "the usage-data consent is due.") return "consent due";
  if (message == "the usage-data consent is not due.") return "consent not due";
  if (message == "analytics user properties.") return "setUserProperties";
  if (auto screen = between(message, "analytics screen ", ".")) return "screen " + *screen;
  if (auto event = between(message, "analytics event ", ".")) return "event " + *event;
  if (auto seconds = between(message, "analytics dispatch within ", " s.")) return "Dispatch " + *seconds;
  if (message == "analytics terminated.") return "analytics Terminate";
  return std::nullopt;
}

void ShellJournal::takeReports() {
  // Only a log file is read: a FIFO or a link in its place (a case's own) is the logger's to refuse.
  std::error_code error;
  // symlink_status() does not follow links, and with the error argument a missing file ends the
  // call here without throwing.
  if (std::filesystem::symlink_status(logPath_, error).type() != std::filesystem::file_type::regular) return;
  const std::vector<std::string> records = velmora::logger::test::recordsOf(logPath_);
  for (size_t i = recordsRead_; i < records.size(); ++i) {
    if (std::optional<std::string> report = reportOf(records[i])) {
      entries_.push_back(*report);
      continue;
    }
    const std::string message = velmora::logger::test::messageOf(records[i]);
    // Records that are no report are kept only when their text equals one of the messages the
    // journal was told to watch for.
    if (std::find(messages_.begin(), messages_.end(), message) != messages_.end())
      entries_.push_back(message);
  }
  // The position never goes back, so a log that yields fewer records than before is not taken a
  // second time.
  recordsRead_ = std::max(recordsRead_, records.size());
}

void ShellJournal::push(const std::string& entry) {
  // Log records written before this call must stand before the new entry.
  takeReports();
  entries_.push_back(entry);
}

const Journal& ShellJournal::entries() {
  takeReports();
  return entries_;
}

void ShellJournal::clear() {
  // Reading first marks the older records as read; otherwise they would turn up again after the
  // clear.
  takeReports();
  entries_.clear();
}

long ShellJournal::at(const std::string& entry) {
  const Journal& all = entries();
  // A missing entry gives the journal's size, so a test that one entry comes before another also
  // passes when the later one is absent.
  return std::find(all.begin(), all.end(), entry) - all.begin();
}

FakeMainWindow::FakeMainWindow(ShellJournal& journal) : journal_(journal) {
  statusView.onCall = [this](const std::string& call) {
    if (call == "header") journal_.push("status tab set up");
  };
}

long ShellJournal::count(const std::string& prefix) {
  const Journal& all = entries();
  // Matches only at the start of an entry: "count RegisterPrinter" also counts "count
  // RegisterPrinterUSB=0".
  return std::count_if(all.begin(), all.end(),
                       [&](const std::string& entry) { return entry.rfind(prefix, 0) == 0; });
}

void FakeMainWindow::setStatusBarMessage(const std::string& message, bool now) {
  // The text is kept in either case, but only an immediate draw enters the journal.
  statusBarText = message;
  if (now) journal_.push("status bar drawn: " + message);
}

void FakeMainWindow::setupTabViews() {
  journal_.push("status setup");
  journal_.push("calibration setup");
}

void FakeMainWindow::setCalibrationTabChanging(bool changing) {
  tabChanging = changing;
  journal_.push(changing ? "tabChanging on" : "tabChanging off");
}

void FakeMainWindow::performTabCommand(OVTabCommand command, int tag) {
  switch (command) {
    case OVTabCommand::UpdatePrinterList: journal_.push("updatePrinterList"); break;
    case OVTabCommand::RemoteUI: journal_.push("executePrinterInfo"); break;
    case OVTabCommand::UpdateCalibrationLink: journal_.push("updateCalibrationLink"); break;
    case OVTabCommand::MediaListFilter:
      filterTag = tag;
      journal_.push("changeMediaListFilter " + std::to_string(tag));
      break;
    case OVTabCommand::MediaStatus: journal_.push("showMediaStatus"); break;
    case OVTabCommand::UpdateMediaList: journal_.push("updateMediaList"); break;
    case OVTabCommand::Calibration: journal_.push("executeCalibration"); break;
    case OVTabCommand::CalibrationMonitor: journal_.push("executeCalibrationMonitor"); break;
  }
}

}  // namespace velmora::console::testing
