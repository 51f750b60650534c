#include "platform/qt/focus_style.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QPainter>
#include <QStyleOption>
#include <QTableView>
#include <QTreeView>

namespace velmora::platform::qt {

namespace {

const QHeaderView* columnsOf(const QAbstractItemView& view) {
  if (const auto* table = qobject_cast<const QTableView*>(&view)) return table->horizontalHeader();
  if (const auto* tree = qobject_cast<const QTreeView*>(&view)) return tree->header();
  return nullptr;  // a list: one column
}

// Whether a column is the first or the last one shown, in the order the operator sees them.
struct RowEnds {
  bool first = true;
  bool last = true;
};
RowEnds rowEndsAt(const QAbstractItemView& view, int column) {
  const QHeaderView* header = columnsOf(view);
  if (!header) return {};
  int firstShown = -1, lastShown = -1;
  for (int visual = 0; visual < header->count(); ++visual) {
    const int logical = header->logicalIndex(visual);
    if (header->isSectionHidden(logical)) continue;
    if (firstShown < 0) firstShown = logical;
    lastShown = logical;
  }
  return {column == firstShown, column == lastShown};
}

bool isCurrentRowOfFocusedView(const QAbstractItemView& view, const QModelIndex& index) {
  if (!view.hasFocus() || view.selectionBehavior() != QAbstractItemView::SelectRows) return false;
  const QModelIndex current = view.currentIndex();
  return current.isValid() && index.row() == current.row() && index.parent() == current.parent();
}

// One cell's part of the frame around its row: the row's top and bottom, and its ends.
void drawRowFrame(QPainter& painter, const QStyleOptionViewItem& cell, const RowEnds& ends) {
  const bool selected = cell.state & QStyle::State_Selected;
  const QColor colour =
      cell.palette.color(QPalette::Active, selected ? QPalette::HighlightedText : QPalette::Highlight);
  // A pixel inside the row, so that the selection's colour (or the row's) shows between the frame
  // and the grid.
  const QRect r = cell.rect.adjusted(ends.first ? 1 : 0, 1, ends.last ? -1 : 0, -1);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  QPen pen(colour);
  pen.setCosmetic(true);
  painter.setPen(pen);
  painter.drawLine(r.left(), r.top(), r.right(), r.top());
  painter.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
  if (ends.first) painter.drawLine(r.left(), r.top(), r.left(), r.bottom());
  if (ends.last) painter.drawLine(r.right(), r.top(), r.right(), r.bottom());
  painter.restore();
}

}  // namespace

void FocusStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const {
  QProxyStyle::drawPrimitive(element, option, painter, widget);
  if (element != PE_Frame || !(option->state & State_HasFocus) ||
      !qobject_cast<const QAbstractItemView*>(widget))
    return;
  painter->save();
  QPen pen(option->palette.color(QPalette::Active, QPalette::Highlight));
  pen.setCosmetic(true);
  painter->setPen(pen);
  painter->setBrush(Qt::NoBrush);
  painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
  painter->restore();
}

void FocusStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
  const auto* cell = qstyleoption_cast<const QStyleOptionViewItem*>(option);
  const auto* view = qobject_cast<const QAbstractItemView*>(widget);
  if (element != CE_ItemViewItem || !cell || !view || !isCurrentRowOfFocusedView(*view, cell->index)) {
    QProxyStyle::drawControl(element, option, painter, widget);
    return;
  }
  // The row's frame stands for the current cell's own.
  QStyleOptionViewItem plain = *cell;
  plain.state &= ~State_HasFocus;
  QProxyStyle::drawControl(element, &plain, painter, widget);
  drawRowFrame(*painter, *cell, rowEndsAt(*view, cell->index.column()));
}

}  // namespace velmora::platform::qt
