// Return and Enter as on the desktop: the focused push button takes them, whatever its window's
// default button or shortcuts; elsewhere the default button does, while it can be pressed.
#include "platform/qt/desktop_keys.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <QtTest/QTest>
#include <map>
#include <memory>

#include "platform/qt/widget_testing.h"

namespace velmora::platform::qt::test {
namespace {

using velmora::platform::qt::testing::tabTo;
using velmora::platform::qt::testing::waitFor;

// A window with a text field and three buttons; `pressed` counts the clicks of each.
struct KeyWindow {
  explicit KeyWindow(QWidget& window) {
    auto* layout = new QVBoxLayout(&window);
    field = new QLineEdit(&window);
    field->setObjectName("field");
    layout->addWidget(field);
    for (const char* name : {"remove", "ok", "cancel"}) {
      auto* button = new QPushButton(QString::fromLatin1(name), &window);
      button->setObjectName(name);
      button->setAutoDefault(false);  // as a dialog with a fixed default button has them
      QObject::connect(button, &QPushButton::clicked, [this, name] { ++pressed[name]; });
      layout->addWidget(button);
      buttons[name] = button;
    }
  }
  void press(QWidget& window, const char* focus, Qt::Key key = Qt::Key_Return,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    window.show();
    window.activateWindow();
    ASSERT_TRUE(waitFor([&] { return window.isActiveWindow(); }));
    QWidget* target = window.findChild<QWidget*>(QString::fromLatin1(focus));
    ASSERT_TRUE(tabTo(*target)) << focus;
    QTest::keyClick(target, key, modifiers);
  }
  QLineEdit* field;
  std::map<std::string, QPushButton*> buttons;
  std::map<std::string, int> pressed;
};

struct ReturnCase {
  const char* focus;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  const char* pressed;
};
const ReturnCase kCases[] = {
    {"remove", Qt::Key_Return, Qt::NoModifier, "remove"},
    {"cancel", Qt::Key_Return, Qt::NoModifier, "cancel"},
    {"cancel", Qt::Key_Enter, Qt::KeypadModifier, "cancel"},
    {"ok", Qt::Key_Return, Qt::NoModifier, "ok"},
    {"field", Qt::Key_Return, Qt::NoModifier, "ok"},
    {"field", Qt::Key_Enter, Qt::KeypadModifier, "ok"},
};

TEST(DesktopKeys, ADialogsDefaultButtonAnswersOnlyWhereNoButtonHasTheFocus) {
  for (const ReturnCase& c : kCases) {
    SCOPED_TRACE(c.focus + std::string(" key ") + std::to_string(c.key));
    QDialog dialog;
    KeyWindow window(dialog);
    window.buttons["ok"]->setDefault(true);
    window.press(dialog, c.focus, c.key, c.modifiers);
    EXPECT_EQ(window.pressed, (std::map<std::string, int>{{c.pressed, 1}}));
  }
}

// A window that is no dialog names its default button; a shortcut of its own for Return would
// take the key from a focused button.
TEST(DesktopKeys, AWindowsDefaultButtonAnswersOnlyWhereNoButtonHasTheFocus) {
  for (const ReturnCase& c : kCases) {
    for (const bool shortcut : {false, true}) {
      SCOPED_TRACE(c.focus + std::string(" key ") + std::to_string(c.key) + (shortcut ? " shortcut" : ""));
      QWidget widget;
      KeyWindow window(widget);
      if (shortcut)
        QObject::connect(new QShortcut(QKeySequence(c.key), &widget), &QShortcut::activated,
                         [&] { window.buttons["ok"]->click(); });
      else
        answerReturnWith(widget, *window.buttons["ok"]);
      window.press(widget, c.focus, c.key, c.modifiers);
      EXPECT_EQ(window.pressed, (std::map<std::string, int>{{c.pressed, 1}}));
    }
  }
}

TEST(DesktopKeys, ADisabledOrHiddenDefaultButtonTakesNoReturn) {
  QWidget widget;
  KeyWindow window(widget);
  answerReturnWith(widget, *window.buttons["ok"]);
  window.buttons["ok"]->setEnabled(false);
  window.press(widget, "field");
  window.buttons["ok"]->setEnabled(true);
  window.buttons["ok"]->hide();
  window.press(widget, "field");
  EXPECT_EQ(window.pressed, (std::map<std::string, int>{}));
  ASSERT_TRUE(tabTo(*window.buttons["cancel"]));
  QTest::keyClick(window.buttons["cancel"], Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(window.pressed, (std::map<std::string, int>{})) << "Shift+Return is no button's";
}

}  // namespace
}  // namespace velmora::platform::qt::test
