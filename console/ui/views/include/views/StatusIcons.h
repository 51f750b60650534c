#pragma once
// The status icons of the printer list and the printer information panel: service call, stop,
// caution and guide; every other id has none.
#include <QIcon>

namespace velmora::ui::views {

QIcon getStatusIconImageWithIconID(int iconId);  // null icon for ids other than 1 to 4

}  // namespace velmora::ui::views
