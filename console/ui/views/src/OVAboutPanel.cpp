/*
 * Builds and runs the modal About dialog: an icon, the application's name, its version and an OK
 * button. The texts come from the localized strings, with the name and the version numbers from
 * the bundle put into their placeholders. The bundle is read only while the dialog is constructed.
 */
#include "console/views/OVAboutPanel.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "CommonUtil/Localizer.h"
#include "console/presenters/Localized.h"
#include "platform/qt/qt_ui.h"

namespace velmora::console::views {

using velmora::platform::qt::plainText;
using velmora::platform::qt::withMnemonic;

namespace {

// Plain-text format keeps Qt from guessing that a text is rich text, so a name or version with
// angle brackets is shown literally.
QLabel* centredLabel(QWidget* parent, const char* name, const std::string& text) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignCenter);
  label->setText(plainText(text));
  return label;
}

}  // namespace

OVAboutPanel::OVAboutPanel(const velmora::platform::MainBundle& bundle, QWidget* parent) : QDialog(parent) {
  setObjectName("aboutPanel");
  setMinimumWidth(320);
  const std::string name = velmora::console::localizedString("IDR_MAINFRAME");
  // The window title is a pattern of its own with the application's name filled in, so
  // translations can place the name where their grammar wants it.
  setWindowTitle(plainText(
      velmora::commonutil::formatWithObjects(velmora::console::localizedString("IDM_ABOUT_M"), {name})));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(32, 24, 32, 16);
  auto* icon = new QLabel(this);
  icon->setObjectName("applicationIcon");
  icon->setAlignment(Qt::AlignCenter);
  icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(64, 64));
  layout->addWidget(icon);
  QLabel* title = centredLabel(this, "applicationName", name);
  // Works on a copy of the label's own font, so the title grows with the desktop's setting: 10
  // points become 13.
  QFont font = title->font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 1.3);
  title->setFont(font);
  layout->addWidget(title);
  // The pattern receives two values, the short version and the full one. With "2.1" and "2.1.5" it
  // gets exactly those; with an empty short version it gets "2.1.5" twice, so the first
  // placeholder is not left blank.
  const std::string version = velmora::commonutil::formatWithObjects(
      velmora::console::localizedString("IDS_ABOUT_VERSION"),
      {bundle.shortVersion.empty() ? bundle.version : bundle.shortVersion, bundle.version});
  layout->addWidget(centredLabel(this, "applicationVersion", version));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  buttons->setObjectName("aboutButtons");
  buttons->button(QDialogButtonBox::Ok)
      ->setText(withMnemonic(plainText(velmora::console::localizedString("IDOK_M")), 'o'));
  // The OK button has the accept role, so this connection is what lets it close the dialog.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
}

void showAboutPanel(const velmora::platform::MainBundle& bundle, QWidget* parent) {
  // Lives on the stack for the length of the modal run.
  OVAboutPanel panel(bundle, parent);
  velmora::platform::qt::dialogRunner().exec(panel);
}

}  // namespace velmora::console::views
