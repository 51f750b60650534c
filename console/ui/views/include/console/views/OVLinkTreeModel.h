#pragma once
// The link tree as the outline shows it: an item model over OVLinkTree (no copy of the tree), and
// the cell that draws a node (indent, caution image, title greyed for a printer not available).
#include <QAbstractItemModel>
#include <QStyledItemDelegate>
#include <functional>

#include "console/presenters/LinkTree.h"

namespace velmora::console {

class OVCalibrationTabPresenter;

}  // namespace velmora::console

namespace velmora::console::views {

class OVLinkTreeModel : public QAbstractItemModel {
 public:
  enum Roles { DispTypeRole = Qt::UserRole + 1, DisconnectRole };

  OVLinkTreeModel(const OVLinkTree& tree, const OVCalibrationTabPresenter& presenter,
                  QObject* parent = nullptr);

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;

  OVLinkDataNode* nodeAt(const QModelIndex& index) const;
  QModelIndex indexOf(const OVLinkDataNode* node) const;
  // The tree changed: every row is read again.
  void reload();

 private:
  const OVLinkTree& tree_;
  const OVCalibrationTabPresenter& presenter_;
};

// Draws a node: groups indented 10, their printers 16; the caution image at the left edge,
// vertically centred; the title after it, greyed when the printer is not available.
class OVLinkDataCell : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace velmora::console::views
