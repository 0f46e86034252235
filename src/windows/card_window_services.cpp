#include "app/app_delegate.h"

namespace zindle {

CardWindowServices AppDelegate::cardWindowServices() {
  return {platform_.scheduler, platform_.clock, platform_.cardWindowViews, platform_.mediaDecoder,
          platform_.sheets};
}

} // namespace zindle
