/*
 * Shows a tree of linked printers as a one-column Qt item model and paints its rows. Each valid
 * index carries a raw pointer to its node, which nodeAt reads back, so the nodes must stay alive
 * while views hold indexes, and reload has to follow a change to the tree. The delegate never
 * touches the nodes: it gets the title, the warning icon, the kind of row and the disconnected
 * state through the roles answered by data.
 */
#include "console/views/OVLinkTreeModel.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

#include "Logger/LogEntry.h"
#include "console/presenters/OVCalibrationTabPresenter.h"
#include "platform/qt/qt_ui.h"

namespace velmora::console::views {

using velmora::platform::qt::plainText;

OVLinkTreeModel::OVLinkTreeModel(const OVLinkTree& tree, const OVCalibrationTabPresenter& presenter,
                                 QObject* parent)
    : QAbstractItemModel(parent), tree_(tree), presenter_(presenter) {}

// An invalid parent stands for the top level, whose rows come from the roots; other rows come from
// the parent node's children. With three children, row 3 already yields an invalid index.
QModelIndex OVLinkTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0 || row < 0) return {};
  if (!parent.isValid()) {
    if (static_cast<size_t>(row) >= tree_.roots().size()) {
      // A broken invariant of the outline: answer no item rather than read past the list.
      VELMORA_APPLOG_E(0, "index value is out of range.");
      return {};
    }
    return createIndex(row, column, tree_.roots()[static_cast<size_t>(row)].get());
  }
  OVLinkDataNode* node = nodeAt(parent);
  if (!node || static_cast<size_t>(row) >= node->children.size()) return {};
  return createIndex(row, column, node->children[static_cast<size_t>(row)].get());
}

QModelIndex OVLinkTreeModel::parent(const QModelIndex& child) const {
  OVLinkDataNode* node = nodeAt(child);
  // A root has no parent node, and an invalid index is how Qt expects a top-level item to answer.
  if (!node || !node->parent) return {};
  return indexOf(node->parent);
}

int OVLinkTreeModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return static_cast<int>(tree_.roots().size());
  // By Qt convention just column 0 has children, so other columns report none.
  if (parent.column() != 0) return 0;
  OVLinkDataNode* node = nodeAt(parent);
  return node ? static_cast<int>(node->children.size()) : 0;
}

int OVLinkTreeModel::columnCount(const QModelIndex&) const { return 1; }

// Views use this to decide on the expand arrow, so its answer has to agree with rowCount.
bool OVLinkTreeModel::hasChildren(const QModelIndex& parent) const {
  if (!parent.isValid()) return !tree_.roots().empty();
  OVLinkDataNode* node = nodeAt(parent);
  return node && node->hasChild();
}

QVariant OVLinkTreeModel::data(const QModelIndex& index, int role) const {
  OVLinkDataNode* node = nodeAt(index);
  if (!node) return {};
  switch (role) {
    case Qt::DisplayRole: return plainText(node->printerName);
    case Qt::ToolTipRole: {
      const std::string tip = presenter_.mediaNameForCalibTree(node->linkData.get());
      // An invalid QVariant, unlike an empty string, tells the view that there is no tooltip.
      return tip.empty() ? QVariant() : QVariant(plainText(tip));
    }
    case Qt::DecorationRole:
      if (node->hasWarning()) return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
      return {};
    case DispTypeRole: return node->dispType();
    case DisconnectRole: return presenter_.isDisablePrinterForCalibTree(node->linkData.get());
    default: return {};
  }
}

OVLinkDataNode* OVLinkTreeModel::nodeAt(const QModelIndex& index) const {
  // The model check protects the cast below: an index of another model may hold a pointer to
  // something else entirely.
  if (!index.isValid() || index.model() != this) return nullptr;
  return static_cast<OVLinkDataNode*>(index.internalPointer());
}

QModelIndex OVLinkTreeModel::indexOf(const OVLinkDataNode* node) const {
  const int row = tree_.rowOf(node);
  if (row < 0) return {};
  return createIndex(row, 0, const_cast<OVLinkDataNode*>(node));
}

// The reset makes attached views drop their indexes, and with them node pointers that a rebuilt
// tree may have left stale. Selection and expanded rows are lost as well.
void OVLinkTreeModel::reload() {
  beginResetModel();
  endResetModel();
}

void OVLinkDataCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
  QStyleOptionViewItem opt = option;
  // This fills text and icon from the model's roles. Both are saved before being cleared, since
  // they are drawn by hand further down.
  initStyleOption(&opt, index);
  const QString title = opt.text;
  const QIcon icon = opt.icon;
  // The background and selection as the style draws them, without its own text and icon.
  opt.text.clear();
  opt.icon = QIcon();
  QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

  const int type = index.data(OVLinkTreeModel::DispTypeRole).toInt();
  const bool disconnect = index.data(OVLinkTreeModel::DisconnectRole).toBool();
  const QRect frame = option.rect;
  const int indent = type == CCLinkTreeviewDispInfo::DISP_GROUP_HEADER   ? 10
                     : type == CCLinkTreeviewDispInfo::DISP_GROUP_MEMBER ? 16
                                                                         : 0;
  const int left = frame.x() + indent;
  if (!icon.isNull()) {
    const QSize size(16, 16);
    // Centres the icon vertically: in a row 20 high it starts (20 - 16) / 2 = 2 pixels down.
    icon.paint(painter, QRect(QPoint(left, frame.y() + (frame.height() - size.height()) / 2), size));
  }
  QColor colour = option.palette.color(QPalette::Active, QPalette::Text);
  // Disconnection is tested before selection, so a disconnected row keeps the disabled colour even
  // while selected.
  if (disconnect)
    colour = option.palette.color(QPalette::Disabled, QPalette::Text);
  else if (option.state & QStyle::State_Selected)
    colour = option.palette.color(QPalette::Active, QPalette::HighlightedText);
  painter->save();
  painter->setPen(colour);
  painter->setFont(QApplication::font());
  // Rows other than headers reserve 16 pixels for the icon even when they have none, which keeps
  // titles aligned. From x = 0 a header's text starts at 10 + 0 + 2 = 12, a member's at 16 + 16 +
  // 2 = 34 and another row's at 0 + 16 + 2 = 18.
  const int textLeft = left + (type != CCLinkTreeviewDispInfo::DISP_GROUP_HEADER ? 16 : 0) + 2;
  painter->drawText(QRect(textLeft, frame.y(), std::max(0, frame.right() - textLeft), frame.height()),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
  painter->restore();
}

QSize OVLinkDataCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  // At least 20 pixels leaves the 16 pixel icon a margin of 2 above and below.
  size.setHeight(std::max(size.height(), 20));
  return size;
}

}  // namespace velmora::console::views
