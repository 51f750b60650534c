#pragma once
// The calibration applications' localized texts, from the main bundle's
// Resources/<lang>.lproj/Localizable.strings (CommonUtil's localizer). A key missing from the
// table gives the empty text: an operator never reads a key.

#include <string>
#include <vector>

class CLocalize {
 public:
  CLocalize() = delete;

  // The text of a key of the application's table.
  static std::string localizedString(const std::string& key);
  // The localized name of an input bin: "roll_1" IDS_CSET001, "roll_2" IDS_CSET002, "cassette_1"
  // IDS_CSET003, "cassette_2" IDS_CSET004, "manual_1" IDS_CSET005, "manual_2" IDS_CSET006, "asf_1"
  // IDS_CSET007, any other id (compared exactly) IDS_CSET008.
  static std::string inputBinNameByID(const std::string& id);
  // The first of the main bundle's preferred localizations, or "en".
  static std::string getCurrentLangurage();
  // The format with "%@" (or "%N$@") filled by the arguments as texts; a printer's text is only
  // ever an argument, never the format.
  static std::string stringWithFormat(const std::string& format, const std::vector<std::string>& arguments);
};
