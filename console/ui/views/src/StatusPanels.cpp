/*
 * Connects the main presenter to the windows it needs without making it know their classes: it
 * installs one callback each for the device information panel, the preferences panel and the wait
 * window shown on closing.
 */
#include "console/views/StatusPanels.h"

#include <QPointer>
#include <memory>

#include "console/presenters/OVMainPresenter.h"
#include "console/views/OVDeviceInfoWindowController.h"
#include "console/views/OVProgressWindowController.h"
#include "console/views/PreferencesWindow.h"
#include "platform/qt/qt_ui.h"

namespace velmora::console::views {

void installStatusPanels(OVMainPresenter& presenter, QWidget* parent) {
  // The callbacks may run after the parent is destroyed; the QPointer then yields null instead of
  // a dangling pointer.
  QPointer<QWidget> owner(parent);
  presenter.setDeviceInfoPanelRunner([owner](const DeviceInfoPanelValues& values) {
    OVDeviceInfoWindowController::runModal(values, owner.data());
  });
  presenter.setPreferencesPanelRunner([owner](CAppRunTimeInfo& runTimeInfo,
                                              const CAppSpec::DispItems& defaults,
                                              const std::map<std::string, std::string>& names) {
    return CPreferencesWindowController::runModal(runTimeInfo, defaults, names, owner.data());
  });
  // The close step's wait: the progress window stays up, modal, while the session runs.
  auto window = std::make_shared<std::unique_ptr<OVProgressWindowController>>();
  // Copies of this callback share one window through the shared_ptr. Showing again replaces the
  // old window.
  presenter.setCloseWaitWindow([owner, window](bool shown, const std::string& text) {
    if (shown) {
      *window = std::make_unique<OVProgressWindowController>(owner.data());
      (*window)->setWindowText(velmora::platform::qt::plainText(text));
      (*window)->setWindowModality(Qt::ApplicationModal);
      (*window)->show();
    } else if (*window) {
      (*window)->close();
      // Destroys the window, so a second hide finds null and does nothing.
      window->reset();
    }
  });
}

}  // namespace velmora::console::views
