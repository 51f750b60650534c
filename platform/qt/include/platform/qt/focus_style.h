#pragma once
// The applications' style: the desktop's own, with the keyboard focus of tables, trees and lists
// made plain. The focused view's frame takes the highlight colour, as a focused text field's does,
// and its current row is framed (in the selection's text colour on a selected row), so that an
// operator sees where the arrows, Space and Return act. QtUi installs it for the whole run.
#include <QProxyStyle>

namespace velmora::platform::qt {

class FocusStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget = nullptr) const override;
};

}  // namespace velmora::platform::qt
