/*
 * Small helpers shared by the views: qtLocalized() turns a message key into display text, and
 * namedImage() maps an image name to an icon of the current Qt style. The icons therefore change
 * with the platform and style.
 */
#include "console/views/ViewSupport.h"

#include <QApplication>
#include <QStyle>

#include "console/presenters/Localized.h"
#include "platform/qt/qt_ui.h"

namespace velmora::console::views {

QString qtLocalized(const std::string& key) { return platform::qt::plainText(localizedString(key)); }

QIcon namedImage(const std::string& name) {
  QStyle* style = QApplication::style();
  // No style gives a null icon, as an unknown name does below, so callers can test isNull() for
  // both.
  if (!style) return {};
  // Standard style icons stand in until the product's own art exists.
  if (name == "Image_ServiceCall") return style->standardIcon(QStyle::SP_MessageBoxCritical);
  if (name == "Image_Stop") return style->standardIcon(QStyle::SP_BrowserStop);
  if (name == "Image_Caution") return style->standardIcon(QStyle::SP_MessageBoxWarning);
  if (name == "Image_Guide") return style->standardIcon(QStyle::SP_MessageBoxInformation);
  if (name == "Image_Reading") return style->standardIcon(QStyle::SP_BrowserReload);
  if (name == "Image_NotRead") return style->standardIcon(QStyle::SP_MessageBoxQuestion);
  if (name == "Image_CurrentMedia") return style->standardIcon(QStyle::SP_DialogApplyButton);
  return {};
}

}  // namespace velmora::console::views
