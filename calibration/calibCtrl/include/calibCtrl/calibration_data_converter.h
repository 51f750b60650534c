#pragma once
// The monitor's saved job list: the text of "monitor_printer_list.xml" to and from job objects,
// and the file itself (read, moved aside when it cannot be read, written atomically).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "calibCtrl/calibration.h"

class CApiXmlpxdProxy;

class CCalibrationDataConverter {
 public:
  // The file's text for the jobs, in list order. Every text is escaped ("]]>" inside a CDATA
  // section is split) and characters XML cannot hold are dropped, so that whatever a name, job id
  // or port option holds reads back as it was and never forms markup.
  static std::string calibrationsToXMLString(const std::vector<CCalibration*>& calibrations);
  // New jobs (one reference each, the caller's), oldest first. `parsed`, when given, tells whether
  // the text was a document at all (an empty list may also be an empty file); `parserUnusable`,
  // when given, whether a failure was the parser's own (its plug-in not loaded, no memory) rather
  // than the text's; `refused`, how many jobs were left out (logged) for a text longer than one
  // request can carry.
  static std::vector<CCalibration*> XMLStringToCalibrations(const std::string& text, bool* parsed = nullptr,
                                                            bool* parserUnusable = nullptr,
                                                            size_t* refused = nullptr);
  // The same for the `keep` jobs of the latest start times only, read a batch of jobs at a time,
  // so that a list of any length takes little more memory than its text and the kept jobs; a job
  // whose element no such job could fill is refused unparsed. `stop` is asked before each batch:
  // true ends the read with the jobs read so far.
  static std::vector<CCalibration*> XMLStringToNewestCalibrations(const std::string& text, size_t keep,
                                                                  bool* parsed = nullptr,
                                                                  bool* parserUnusable = nullptr,
                                                                  size_t* refused = nullptr,
                                                                  const std::function<bool()>& stop = {});
  // Oldest start time first, nulls last: a strict weak ordering for a stable sort.
  static bool CompareCalibFromTheOldest(CCalibration* a, CCalibration* b);

  // Field readers; an empty text when nothing is found.
  static std::string getChildNodeValueByName(CApiXmlpxdProxy* proxy, void* element, const std::string& name);
  static std::string getChildNodeAttributeByName(CApiXmlpxdProxy* proxy, void* element,
                                                 const std::string& name, const std::string& attribute);
  static std::string getChildNodeValueByAttribute(CApiXmlpxdProxy* proxy, void* element,
                                                  const std::string& name, const std::string& attribute,
                                                  const std::string& value);
};

namespace velmora::calibctrl {

class SavedCalibrationList {
 public:
  explicit SavedCalibrationList(std::string path) : path_(std::move(path)) {}

  // New jobs, oldest first; a missing file is an empty list. A file whose content is no document
  // (or is past the parser's bound), or that holds a job too large to be read, stays as it is and
  // is moved to path + ".bad" before the next save. A load that failed for any other reason (the
  // file could not be read, the parser could not be used) or that `stop` ended (asked between
  // batches of jobs) leaves the file as it is and keeps the next saves from replacing it, until a
  // later load succeeds. What is no regular file (a FIFO, a link) is no list: the next save
  // replaces it; a folder, which a rename cannot replace, is moved to path + ".bad" first.
  // At most `keepNewest` jobs, those of the latest start times.
  std::vector<CCalibration*> load(size_t keepNewest = SIZE_MAX, const std::function<bool()>& stop = {});
  // Writes a temporary file beside the list and renames it over the list; false (logged, nothing
  // written) while the last load failed for another reason than the file's content.
  bool save(const std::vector<CCalibration*>& calibrations);
  // Adds the jobs to the list as the file holds it, its jobs unread and kept as they are (a list
  // whose load did not end); false (logged, nothing written) when the file is no list this can
  // add to.
  bool add(const std::vector<CCalibration*>& calibrations);
  const std::string& path() const { return path_; }

 private:
  // Moves what is at the path aside (logged); false when that failed.
  bool keepAside() const;
  // Writes the text to a temporary file beside the list and renames it over the list.
  bool replaceWith(const std::string& text) const;

  std::string path_;
  bool keepAsideBeforeSave_ = false;
  bool folderAtPath_ = false;    // what goes aside is a folder
  bool notReplaceable_ = false;  // the last load failed, though not for the file's content
};

}  // namespace velmora::calibctrl
