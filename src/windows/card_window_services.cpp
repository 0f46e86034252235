#include "windows/card_windows_controller.h"

#include "bridge/panel_controller.h"

namespace zindle {

CardWindowServices CardWindowsController::cardWindowServices() {
  return services_;
}

CardWindowsController::RequestWindow
CardWindowsController::requestWindow(const ParentWindow& parent) const {
  // An empty reference was never given: the panel. One given whose window is gone
  // leaves nothing to attach to.
  const bool given = parent.owner_before(ParentWindow{}) || ParentWindow{}.owner_before(parent);
  if (given) {
    const auto window = parent.lock();
    if (!window || window->cleared())
      return {};
    CardWindowView& view = window->view();
    return {&view, view.isVisible(), view.isMiniaturized()};
  }
  PanelWindow* panel = panel_.window();
  if (!panel)
    return {};
  return {panel, panel->isVisible(), panel->isMiniaturized()};
}

} // namespace zindle
