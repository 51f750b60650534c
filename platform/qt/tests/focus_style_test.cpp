// The keyboard focus of a table as the operator sees it: the focused table's frame in the
// highlight colour and its current row framed, both gone when the focus leaves.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/qt/widget_testing.h"

namespace velmora::platform::qt::test {
namespace {

using velmora::platform::qt::testing::waitFor;

class FocusedTable : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* layout = new QVBoxLayout(&window);
    table = new QTableWidget(3, 2, &window);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    for (int row = 0; row < 3; ++row)
      for (int column = 0; column < 2; ++column)
        table->setItem(row, column, new QTableWidgetItem(QString("cell %1 %2").arg(row).arg(column)));
    button = new QPushButton("Other", &window);
    layout->addWidget(table);
    layout->addWidget(button);
    window.resize(320, 240);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(waitFor([&] { return window.isActiveWindow(); }));
  }
  // The colour where the table's frame is drawn, halfway down its left side.
  QColor frame() {
    const QImage picture = table->grab().toImage();
    return picture.pixelColor(0, picture.height() / 2);
  }
  // The colour at the middle of a row's frame's top edge, a pixel inside the row (in the first column).
  QColor rowTop(int row) {
    const QImage picture = table->grab().toImage();
    const QRect cell = table->visualRect(table->model()->index(row, 0));
    const QPoint at = table->viewport()->mapTo(table, QPoint(cell.center().x(), cell.top() + 1));
    return picture.pixelColor(at);
  }
  QColor highlight() const { return table->palette().color(QPalette::Active, QPalette::Highlight); }
  QColor base() const { return table->palette().color(QPalette::Active, QPalette::Base); }
  QColor highlightedText() const {
    return table->palette().color(QPalette::Active, QPalette::HighlightedText);
  }

  QWidget window;
  QTableWidget* table = nullptr;
  QPushButton* button = nullptr;
};

TEST_F(FocusedTable, TheFrameTakesTheHighlightWhileTheTableHasTheFocus) {
  button->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(waitFor([&] { return button->hasFocus(); }));
  EXPECT_NE(frame(), highlight());
  table->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(waitFor([&] { return table->hasFocus(); }));
  EXPECT_EQ(frame(), highlight());
}

TEST_F(FocusedTable, TheCurrentRowIsFramedSelectedOrNot) {
  table->selectRow(1);
  table->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(waitFor([&] { return table->hasFocus(); }));
  EXPECT_EQ(rowTop(1), highlightedText()) << "on the selection's colour";
  EXPECT_EQ(rowTop(0), base());
  velmora::platform::qt::testing::writeScreenshot(window, "platform/focused_table");

  table->selectionModel()->setCurrentIndex(table->model()->index(2, 0), QItemSelectionModel::NoUpdate);
  EXPECT_EQ(rowTop(2), highlight()) << "current, not selected";
  EXPECT_EQ(rowTop(1), highlight()) << "selected, no longer current";

  button->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(waitFor([&] { return button->hasFocus(); }));
  EXPECT_EQ(rowTop(2), base()) << "no frame without the focus";
}

}  // namespace
}  // namespace velmora::platform::qt::test
