/*
 * Builds the widget tree once in the constructor and wires its signals to the presenter, which
 * then drives the window through small setters. Texts arrive as std::string and are converted just
 * before they reach a widget. Programmatic changes to the pop-ups are kept from looking like user
 * choices, so data the presenter sets does not come back to it as an action. Every way of closing
 * ends in closeEvent, which also puts the progress dialog away.
 */
#include "runner/views/runner_window.h"

#include <platform/qt/desktop_keys.h>
#include <platform/qt/qt_ui.h>

#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace velmora::runner::views {

using platform::qt::plainText;
using platform::qt::withMnemonic;

namespace {

// Returns the pointer with its concrete type, so a widget can be created, named and assigned in
// one expression.
template <typename T>
T* named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// Plain text format stops Qt from detecting markup, so a text holding "<b>" shows those
// characters. The label has no parent until a layout adopts it.
QLabel* label(const char* name, bool wrap = false) {
  auto* made = named(new QLabel, name);
  made->setTextFormat(Qt::PlainText);
  made->setWordWrap(wrap);
  return made;
}

// Replaces all entries with signals blocked, so listeners see none of the steps. The index is set
// last because Qt selects entry 0 by itself when the first item enters an empty box. With three
// titles, selected 2 shows the third; -1 shows none.
void fill(QComboBox* box, const std::vector<std::string>& titles, int selected) {
  const QSignalBlocker quiet(box);
  box->clear();
  for (const std::string& title : titles) box->addItem(plainText(title));
  box->setCurrentIndex(selected);
}

}  // namespace

RunnerWindow::RunnerWindow(QWidget* parent) : QWidget(parent) {
  setObjectName("window");
  guidTextField_ = label("guidTextField", true);
  printerNameLabel_ = label("printerNameLabel");
  modelNameTextField_ = label("modelNameTextField");
  mediaLabel_ = label("mediaLabel");
  mediaIDSelectBox_ = named(new QComboBox, "mediaIDSelectBox");
  inputBinLabel_ = label("inputBinLabel");
  inputBinSelectBox_ = named(new QComboBox, "inputBinSelectBox");
  confirmationMessageLabel_ = label("confirmationMessageLabel");
  messageTextView_ = named(new QPlainTextEdit, "messageTextView");
  messageTextView_->setReadOnly(true);
  // Lets Tab move on to the next control, so keyboard users are not held in the message area.
  messageTextView_->setTabChangesFocus(true);
  messageTextView_->setMinimumHeight(170);
  cautionTextField_ = label("cautionTextField", true);
  cautionTextField_->setStyleSheet("color: #b00020;");
  okButton_ = named(new QPushButton, "okButton");
  okButton_->setDefault(true);
  cancelButton_ = named(new QPushButton, "cancelButton");
  calibrationButton_ = named(new QPushButton, "calibrationButton");
  // The media box grows with its longest title, but never below the minimum width set next.
  mediaIDSelectBox_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  mediaIDSelectBox_->setMinimumWidth(320);
  inputBinSelectBox_->setMinimumWidth(320);

  auto* fields = new QGridLayout;
  fields->addWidget(printerNameLabel_, 0, 0, Qt::AlignRight);
  fields->addWidget(modelNameTextField_, 0, 1);
  fields->addWidget(mediaLabel_, 1, 0, Qt::AlignRight);
  fields->addWidget(mediaIDSelectBox_, 1, 1);
  fields->addWidget(inputBinLabel_, 2, 0, Qt::AlignRight);
  fields->addWidget(inputBinSelectBox_, 2, 1);
  // Gives spare width to the value column, so the right-aligned captions stay next to their
  // fields.
  fields->setColumnStretch(1, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(calibrationButton_);
  buttons->addStretch(1);
  buttons->addWidget(okButton_);  // the affirmative button first
  buttons->addWidget(cancelButton_);

  // Installing the layout on the window makes the window the parent of every widget added here,
  // those in the nested layouts included.
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(guidTextField_);
  layout->addLayout(fields);
  layout->addWidget(cautionTextField_);
  layout->addWidget(confirmationMessageLabel_);
  // The stretch factor hands extra window height to the message area.
  layout->addWidget(messageTextView_, 1);
  layout->addLayout(buttons);
  resize(560, 440);

  progressView_ = named(new platform::qt::WaitSheet(this), "progressView");
  // Blocks input to this window while the dialog is up, so no button or pop-up can be used during
  // a check.
  progressView_->setWindowModality(Qt::WindowModal);
  messageField_ = label("messageField", true);
  indicator_ = named(new QProgressBar, "indicator");
  auto* progressLayout = new QVBoxLayout(progressView_);
  progressLayout->addWidget(messageField_);
  progressLayout->addWidget(indicator_);
  progressView_->setMinimumWidth(360);

  // Makes a slot from a presenter method. The inner lambda copies the method pointer because act
  // is gone once the constructor returns, and it reads presenter_ at click time, so the presenter
  // may be set after construction.
  const auto act = [this](void (CCalibMainViewController::*action)()) {
    return [this, action] {
      if (presenter_) (presenter_.get()->*action)();
    };
  };
  connect(okButton_, &QPushButton::clicked, this, act(&CCalibMainViewController::okButtonDidClick));
  // The window is no dialog: its default button answers the Return that no control takes.
  platform::qt::answerReturnWith(*this, *okButton_);
  connect(cancelButton_, &QPushButton::clicked, this, act(&CCalibMainViewController::cancelButtonDidClick));
  // Escape, and the desktop's close and quit keys, end the runner as Cancel does.
  for (const QKeySequence& key :
       {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::CTRL | Qt::Key_Q)})
    connect(new QShortcut(key, this), &QShortcut::activated, this, [this] {
      // The keys go through the button's own click, so they take the same path as the mouse and do
      // nothing while Cancel is disabled or hidden.
      if (cancelButton_->isEnabled() && cancelButton_->isVisible()) cancelButton_->click();
    });
  connect(calibrationButton_, &QPushButton::clicked, this,
          act(&CCalibMainViewController::calibrationButtonDidClick));
  // activated fires only for a choice by the user, even of the entry already shown, and not for
  // setCurrentIndex. The index counts from 0 in the order of the titles last filled in.
  connect(mediaIDSelectBox_, &QComboBox::activated, this, [this](int index) {
    if (presenter_) presenter_->mediaPopupButtonDidClose(index);
  });
  connect(inputBinSelectBox_, &QComboBox::activated, this, [this](int index) {
    if (presenter_) presenter_->inputbinPopupButtonDidClose(index);
  });
}

// The members go first, releasing this window's share of the presenter; the QWidget base then
// deletes the child widgets.
RunnerWindow::~RunnerWindow() = default;

void RunnerWindow::setFixedTexts(CCalibMainViewController*, const RunnerFixedTexts& texts) {
  guidTextField_->setText(plainText(texts.guidTextField));
  cautionTextField_->setText(plainText(texts.cautionTextField));
  printerNameLabel_->setText(plainText(texts.printerNameLabel));
  mediaLabel_->setText(plainText(texts.mediaLabel));
  inputBinLabel_->setText(plainText(texts.inputBinLabel));
  confirmationMessageLabel_->setText(plainText(texts.confirmationMessageLabel));
  // The three buttons ask for different mnemonic letters, so their keyboard shortcuts do not
  // compete.
  okButton_->setText(withMnemonic(plainText(texts.okButton), 'o'));
  cancelButton_->setText(withMnemonic(plainText(texts.cancelButton), 'c'));
  calibrationButton_->setText(withMnemonic(plainText(texts.calibrationButton), 'm'));
}

void RunnerWindow::setWindowTitle(CCalibMainViewController*, const std::string& title) {
  // The qualification is needed: the two-argument override hides the base method of the same name.
  QWidget::setWindowTitle(plainText(title));
}

void RunnerWindow::setModelName(CCalibMainViewController*, const std::string& model) {
  modelNameTextField_->setText(plainText(model));
}

void RunnerWindow::setMessage(CCalibMainViewController*, const std::string& message) {
  // Replaces the whole text; earlier messages are not kept.
  messageTextView_->setPlainText(plainText(message));
}

void RunnerWindow::setOkEnabled(CCalibMainViewController*, bool enabled) { okButton_->setEnabled(enabled); }

void RunnerWindow::setCautionHidden(CCalibMainViewController*, bool hidden) {
  // A hidden label gives up its place in the layout, so the rows below move up.
  cautionTextField_->setHidden(hidden);
}

void RunnerWindow::setMediaEntries(CCalibMainViewController*, const std::vector<std::string>& titles,
                                   int selected) {
  fill(mediaIDSelectBox_, titles, selected);
}

void RunnerWindow::setMediaEnabled(CCalibMainViewController*, bool enabled) {
  mediaIDSelectBox_->setEnabled(enabled);
}

void RunnerWindow::setInputBinEntries(CCalibMainViewController*, const std::vector<std::string>& titles,
                                      int selected) {
  fill(inputBinSelectBox_, titles, selected);
}

void RunnerWindow::setInputBinEnabled(CCalibMainViewController*, bool enabled) {
  inputBinSelectBox_->setEnabled(enabled);
}

// open() returns at once, unlike exec(), so the presenter carries on while the dialog is shown. A
// further call with the dialog already up just changes its text.
void RunnerWindow::presentProgress(CCalibMainViewController*, const std::string& text) {
  messageField_->setText(plainText(text));
  indicator_->setRange(0, 0);  // running, no end known
  progressView_->open();
  progressView_->raise();
}

void RunnerWindow::dismissProgress(CCalibMainViewController*) {
  // A range with an end stops the busy animation. The dialog is only hidden, ready for the next
  // presentProgress.
  indicator_->setRange(0, 1);
  progressView_->hide();
}

// Takes the same route through closeEvent as the title bar's close button.
void RunnerWindow::closeWindow(CCalibMainViewController*) { close(); }

void RunnerWindow::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  // Covers a close in the middle of a check, when dismissProgress may not have been called.
  progressView_->hide();
  if (!closedOnce_ && onClosed_) {
    // Set before the call, so a close event arriving from inside the callback, or any later one,
    // does not notify again.
    closedOnce_ = true;
    onClosed_();
  }
}

}  // namespace velmora::runner::views
