#include "presenters/StatusText.h"

#include "CommonUtil/Localizer.h"

namespace velmora::ui::status {

std::optional<std::string> findLocalized(const std::string& key) {
  if (key.empty()) return std::string();
  return velmora::commonutil::applicationStrings().Find(key);
}

}  // namespace velmora::ui::status
