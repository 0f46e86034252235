#include "protection/read_access.h"

namespace zindle {

bool ReadAccess::readWindowAvailable() const {
  const PanelWindow* window = host_.panelWindow();
  return window && window->isVisible() && !window->isMiniaturized() &&
         !platform_.application.isHidden();
}

} // namespace zindle
