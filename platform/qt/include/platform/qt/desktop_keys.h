#pragma once
// The desktop's keys for buttons, the same in every window of the applications.
//
// Return and Enter press the push button that has the focus; anywhere else they press the
// window's default button. QtUi installs the first half for the whole run (a dialog's own default
// button would otherwise take the key from a focused button whose auto-default is off, and a
// window's shortcut for its default button from any button). A dialog's default button answers
// the rest by itself; a window that is no dialog names its own with answerReturnWith.
//
// Mnemonics: every button of a window is reached by Alt and a letter of its own.
#include <QObject>
#include <QString>
#include <vector>

class QPushButton;
class QWidget;

namespace velmora::platform::qt {

// Installed on the application by QtUi.
class FocusedButtonTakesReturn : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// Return and Enter that no control of `window` took press `button` while it is shown and enabled.
void answerReturnWith(QWidget& window, QPushButton& button);

// The titles with a mnemonic each, none taken twice: the first letter that starts a word and is
// still free, else any free letter of the title. A title without a free Latin letter keeps none;
// an "&" of a title stays text.
std::vector<QString> withDistinctMnemonics(const std::vector<QString>& titles);

}  // namespace velmora::platform::qt
