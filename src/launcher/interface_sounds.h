// InterfaceSounds plays the short sound effects of the themes that have them: the
// page's "tap" and the launcher's own cue. It knows the sound theme, whether effects
// are on and their volume, loads each theme's clip for a cue once through its loader
// and keeps it, and plays one clip at a time. A clip that fails to play is dropped
// and loaded once more.
#pragma once

#include "base/json.h"
#include "platform/sound_clip.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace zindle {

inline constexpr const char* kUnknownSoundCue = "알 수 없는 효과음";

class InterfaceSounds {
public:
  enum class Theme { pink, frost, mochi };
  enum class Cue { launcher, tap };
  using Loader = std::function<std::shared_ptr<InterfaceSoundClip>(Theme, Cue)>;

  static std::optional<Theme> theme(std::string_view name);
  static std::optional<Cue> cue(std::string_view name);
  static std::string_view rawValue(Theme theme);
  // "themes/<theme>/<name>.wav" below the resources.
  static std::filesystem::path resourcePath(Theme theme, Cue cue);
  // The loader of the installed sound files.
  static Loader fileLoader(SoundClips& clips, std::filesystem::path resources);

  explicit InterfaceSounds(Loader load);

  // {"theme", "sound", "volume" (0 to 100)}; never fails.
  void configure(const Json& settings);
  // Whether a clip started.
  bool play(Cue cue);

  float volume() const { return volume_; }
  bool enabled() const { return enabled_; }
  std::optional<Theme> currentTheme() const { return theme_; }

private:
  float gain() const;
  void stopCurrent();
  bool start(InterfaceSoundClip& clip);

  Loader load_;
  std::map<std::pair<Theme, Cue>, std::shared_ptr<InterfaceSoundClip>> clips_;
  std::shared_ptr<InterfaceSoundClip> current_;
  std::optional<Theme> theme_;
  bool enabled_ = false;
  float volume_ = 0.65f;
};

} // namespace zindle
