#pragma once
// Connects the main presenter's status-side panels to their windows: the printer information
// panel, the column preferences and the progress window of the close step's wait.
class QWidget;

namespace velmora::console {

class OVMainPresenter;

}  // namespace velmora::console

namespace velmora::console::views {

void installStatusPanels(OVMainPresenter& presenter, QWidget* parent = nullptr);

}  // namespace velmora::console::views
