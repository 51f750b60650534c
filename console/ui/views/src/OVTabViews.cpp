/*
 * Gives the printer status and calibration views a plain body: both constructors call emptyView(),
 * which names the widget and fills it with one framed label in the palette's base colour and no
 * text.
 */
#include "views/OVTabViews.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

void emptyView(QWidget* view, const char* name) {
  view->setObjectName(QString::fromLatin1(name));
  auto* layout = new QVBoxLayout(view);
  auto* frame = new QLabel(view);
  frame->setFrameShape(QFrame::StyledPanel);
  frame->setAutoFillBackground(true);
  frame->setBackgroundRole(QPalette::Base);
  layout->addWidget(frame);
}

}  // namespace

OVPlaceholderPrinterStatusView::OVPlaceholderPrinterStatusView(QWidget* parent) : QWidget(parent) {
  emptyView(this, "printerStatusView");
}

OVPlaceholderCalibrationView::OVPlaceholderCalibrationView(QWidget* parent) : QWidget(parent) {
  emptyView(this, "calibrationView");
}
