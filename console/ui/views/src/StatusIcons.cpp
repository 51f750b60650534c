#include "views/StatusIcons.h"

#include <QPainter>
#include <QPixmap>

namespace velmora::ui::views {

namespace {
// Drawn in code: a coloured disc with a mark, one per kind.
QIcon drawIcon(const QColor& fill, const QString& mark) {
  QPixmap picture(32, 32);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(fill);
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(2, 2, 28, 28);
  QFont font = painter.font();
  font.setBold(true);
  font.setPixelSize(20);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, mark);
  return QIcon(picture);
}
}  // namespace

QIcon getStatusIconImageWithIconID(int iconId) {
  switch (iconId) {
    case 1: {  // "Image_ServiceCall"
      // Kept for the whole run, never destroyed after the application object.
      static const QIcon* icon = new QIcon(drawIcon(QColor(0x8e, 0x24, 0xaa), "S"));
      return *icon;
    }
    case 2: {  // "Image_Stop"
      // Kept for the whole run, never destroyed after the application object.
      static const QIcon* icon = new QIcon(drawIcon(QColor(0xd3, 0x2f, 0x2f), "!"));
      return *icon;
    }
    case 3: {  // "Image_Caution"
      // Kept for the whole run, never destroyed after the application object.
      static const QIcon* icon = new QIcon(drawIcon(QColor(0xf5, 0x9e, 0x0b), "!"));
      return *icon;
    }
    case 4: {  // "Image_Guide"
      // Kept for the whole run, never destroyed after the application object.
      static const QIcon* icon = new QIcon(drawIcon(QColor(0x19, 0x76, 0xd2), "i"));
      return *icon;
    }
    default:
      return QIcon();
  }
}

}  // namespace velmora::ui::views
