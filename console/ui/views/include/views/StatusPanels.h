#pragma once
// Connects the main presenter's status-side panels to their windows: the printer information
// panel, the column preferences and the progress window of the close step's wait.
class OVMainPresenter;
class QWidget;

namespace velmora::ui::views {

void installStatusPanels(OVMainPresenter& presenter, QWidget* parent = nullptr);

}  // namespace velmora::ui::views
