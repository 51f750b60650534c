/*
 * Looks up interface strings by key, falling back to the key itself when there is no entry, and
 * fills in arguments.
 */
#include "console/presenters/Localized.h"

#include "CommonUtil/Localizer.h"

namespace velmora::console {

std::string localizedString(const std::string& key) {
  return commonutil::applicationStrings().Find(key).value_or(key);
}

std::string localizedFormat(const std::string& key, const std::vector<std::string>& arguments) {
  return commonutil::formatWithObjects(localizedString(key), arguments);
}

}  // namespace velmora::console
