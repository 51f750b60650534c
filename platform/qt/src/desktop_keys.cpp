#include "platform/qt/desktop_keys.h"

#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <set>

#include "platform/qt/qt_ui.h"

namespace velmora::platform::qt {

namespace {

bool isReturn(const QEvent* event, QEvent::Type type = QEvent::KeyPress) {
  if (event->type() != type) return false;
  const auto* key = static_cast<const QKeyEvent*>(event);
  const Qt::KeyboardModifiers modifiers = key->modifiers();
  return (key->key() == Qt::Key_Return && modifiers == Qt::NoModifier) ||
         (key->key() == Qt::Key_Enter && (modifiers == Qt::NoModifier || modifiers == Qt::KeypadModifier));
}

bool pressable(const QPushButton& button) { return button.isVisible() && button.isEnabled(); }

class ReturnPressesButton : public QObject {
 public:
  ReturnPressesButton(QWidget& window, QPushButton& button) : QObject(&window), button_(&button) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (!isReturn(event) || !button_ || !pressable(*button_)) return false;
    button_->click();
    return true;
  }

 private:
  QPointer<QPushButton> button_;
};

bool isFreeLatinLetter(QChar c, const std::set<QChar>& taken) {
  return c.unicode() < 128 && c.isLetter() && !taken.count(c.toLower());
}

// The letter a title is reached by: the first free one that starts a word, else the first free one.
char freeLetter(const QString& title, const std::set<QChar>& taken) {
  for (qsizetype i = 0; i < title.size(); ++i)
    if (isFreeLatinLetter(title[i], taken) && (i == 0 || !title[i - 1].isLetterOrNumber()))
      return title[i].toLower().toLatin1();
  for (const QChar c : title)
    if (isFreeLatinLetter(c, taken)) return c.toLower().toLatin1();
  return 0;
}

}  // namespace

bool FocusedButtonTakesReturn::eventFilter(QObject* watched, QEvent* event) {
  // Every event of the run passes here: the type is looked at first.
  const bool overriding = isReturn(event, QEvent::ShortcutOverride);
  if (!overriding && !isReturn(event)) return false;
  auto* button = qobject_cast<QPushButton*>(watched);
  if (!button || !button->hasFocus() || !pressable(*button)) return false;
  // The key is the button's, not a shortcut's of its window.
  if (overriding) {
    event->accept();
    return true;
  }
  // Nor its dialog's default button's.
  button->click();
  return true;
}

void answerReturnWith(QWidget& window, QPushButton& button) {
  window.installEventFilter(new ReturnPressesButton(window, button));
}

std::vector<QString> withDistinctMnemonics(const std::vector<QString>& titles) {
  std::set<QChar> taken;
  std::vector<QString> shown;
  for (const QString& title : titles) {
    const char letter = freeLetter(title, taken);
    if (letter) taken.insert(QChar::fromLatin1(letter));
    shown.push_back(withMnemonic(title, letter));
  }
  return shown;
}

}  // namespace velmora::platform::qt
