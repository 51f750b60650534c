#include "views/StatusPanels.h"

#include <QPointer>

#include "presenters/OVMainPresenter.h"
#include "views/OVDeviceInfoWindowController.h"
#include "views/PreferencesWindow.h"

namespace velmora::ui::views {

void installStatusPanels(OVMainPresenter& presenter, QWidget* parent) {
  QPointer<QWidget> owner(parent);
  presenter.setDeviceInfoPanelRunner(
      [owner](const DeviceInfoPanelValues& values) { OVDeviceInfoWindowController::runModal(values, owner.data()); });
  presenter.setPreferencesPanelRunner([owner](CAppRunTimeInfo& runTimeInfo, const CAppSpec::DispItems& defaults,
                                              const std::map<std::string, std::string>& names) {
    return CPreferencesWindowController::runModal(runTimeInfo, defaults, names, owner.data());
  });
}

}  // namespace velmora::ui::views
