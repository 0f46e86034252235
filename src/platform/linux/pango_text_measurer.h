// TextMeasurer over Pango, in the interface font family that the native card list
// is drawn with, so that a measured height is the height the list's widgets take.
// Sizes are absolute: one logical pixel per point. Main thread only.
#pragma once

#include "platform/text_measurer.h"

#include <string>

typedef struct _PangoContext PangoContext;

namespace zindle {

class PangoTextMeasurer final : public TextMeasurer {
public:
  // In the family of the desktop's interface font (GtkSettings "gtk-font-name").
  PangoTextMeasurer() = default;
  ~PangoTextMeasurer() override;
  PangoTextMeasurer(const PangoTextMeasurer&) = delete;
  PangoTextMeasurer& operator=(const PangoTextMeasurer&) = delete;

  double wrappedHeight(std::string_view text, double fontSize, double width) const override;
  double lineWidth(std::string_view text, double fontSize, bool semibold) const override;

  // Read on first use, once GTK runs.
  const std::string& family() const;

private:
  mutable std::string family_;
  mutable PangoContext* context_ = nullptr;
  PangoContext* context() const;
};

} // namespace zindle
