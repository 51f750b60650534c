#pragma once
// The About box: the application's name, icon and versions from its bundle.
#include <QDialog>

#include "platform/bundle.h"

namespace velmora::console::views {

class OVAboutPanel : public QDialog {
 public:
  explicit OVAboutPanel(const velmora::platform::MainBundle& bundle, QWidget* parent = nullptr);
};

// Runs the About box modally (through the dialog runner).
void showAboutPanel(const velmora::platform::MainBundle& bundle, QWidget* parent);

}  // namespace velmora::console::views
