/*
 * Gives the calibration applications their localized texts. Bin names, the fallback included, go
 * through localizedString, so a bin whose key is missing from the table also ends as an empty
 * text.
 */
#include "calibCommon/localize.h"

#include <CommonUtil/Localizer.h>
#include <platform/bundle.h>

std::string CLocalize::localizedString(const std::string& key) {
  return velmora::commonutil::applicationStrings().Find(key).value_or(std::string());
}

std::string CLocalize::inputBinNameByID(const std::string& id) {
  static const struct {
    const char* id;
    const char* key;
  } bins[] = {{"roll_1", "IDS_CSET001"},     {"roll_2", "IDS_CSET002"},   {"cassette_1", "IDS_CSET003"},
              {"cassette_2", "IDS_CSET004"}, {"manual_1", "IDS_CSET005"}, {"manual_2", "IDS_CSET006"},
              {"asf_1", "IDS_CSET007"}};
  // The ids are unique, so order does not matter; "Roll_1" or an empty id matches no row and gets
  // the fallback name.
  for (const auto& bin : bins)
    if (id == bin.id) return localizedString(bin.key);
  return localizedString("IDS_CSET008");
}

std::string CLocalize::getCurrentLangurage() {
  return velmora::commonutil::preferredLocalization(velmora::platform::mainBundle().resourcesPath);
}

std::string CLocalize::stringWithFormat(const std::string& format,
                                        const std::vector<std::string>& arguments) {
  return velmora::commonutil::formatWithObjects(format, arguments);
}
