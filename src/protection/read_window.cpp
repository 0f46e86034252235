#include "app/app_delegate.h"

namespace zindle {

bool AppDelegate::readWindowAvailable() const {
  const PanelWindow* window = shell_.window.get();
  return window && window->isVisible() && !window->isMiniaturized() &&
         !platform_.application.isHidden();
}

} // namespace zindle
