/*
 * Reads may show content only in an existing, visible, unminiaturized panel window of an unhidden
 * application.
 */
#include "protection/read_access.h"

#include "bridge/panel_controller.h"

namespace zindle {

bool ReadAccess::readWindowAvailable() const {
  const PanelWindow* window = panel_.window();
  return window && window->isVisible() && !window->isMiniaturized() &&
         !platform_.application.isHidden();
}

} // namespace zindle
