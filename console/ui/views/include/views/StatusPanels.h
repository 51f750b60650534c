#pragma once
// Connects the main presenter's status-side panels to their windows: the printer information
// panel and the column preferences.
class OVMainPresenter;
class QWidget;

namespace velmora::ui::views {

void installStatusPanels(OVMainPresenter& presenter, QWidget* parent = nullptr);

}  // namespace velmora::ui::views
