/*
 * Looks up application text by key, answering an empty key with an empty string without a lookup.
 */
#include "console/presenters/StatusText.h"

#include "CommonUtil/Localizer.h"

namespace velmora::console {

std::optional<std::string> findLocalized(const std::string& key) {
  if (key.empty()) return std::string();
  return velmora::commonutil::applicationStrings().Find(key);
}

}  // namespace velmora::console
