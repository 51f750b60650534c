#pragma once
// What every console window shares: localized texts as Qt strings and the named images.
#include <QIcon>
#include <QString>
#include <string>

namespace velmora::console::views {

// The localized text of `key` (the key itself when missing).
QString qtLocalized(const std::string& key);

// The images the windows name: "Image_ServiceCall", "Image_Stop", "Image_Caution", "Image_Guide",
// "Image_Reading", "Image_NotRead", "Image_CurrentMedia"; an empty icon for any other name.
QIcon namedImage(const std::string& name);

}  // namespace velmora::console::views
