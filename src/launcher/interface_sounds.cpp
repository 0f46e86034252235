/*
 * Plays one clip for the current theme and a cue. configure sets the theme, the switch and the
 * volume that play depends on, so nothing sounds until it has accepted a theme. clips_ keeps clips
 * for reuse, while current_ is the one last started, held so that it can be stopped or its volume
 * changed.
 */
#include "launcher/interface_sounds.h"

#include <cmath>

namespace zindle {

std::optional<InterfaceSounds::Theme> InterfaceSounds::theme(std::string_view name) {
  if (name == "pink")
    return Theme::pink;
  if (name == "frost")
    return Theme::frost;
  if (name == "mochi")
    return Theme::mochi;
  return std::nullopt;
}

std::optional<InterfaceSounds::Cue> InterfaceSounds::cue(std::string_view name) {
  if (name == "launcher")
    return Cue::launcher;
  if (name == "tap")
    return Cue::tap;
  return std::nullopt;
}

std::string_view InterfaceSounds::rawValue(Theme theme) {
  switch (theme) {
  case Theme::pink:
    return "pink";
  case Theme::frost:
    return "frost";
  case Theme::mochi:
    return "mochi";
  }
  return "";
}

// The tap has one file name in all themes; the launcher's differs for frost, giving
// "themes/frost/launcher-swish.wav".
std::filesystem::path InterfaceSounds::resourcePath(Theme theme, Cue cue) {
  const char* name = cue == Cue::tap         ? "button-tap"
                     : theme == Theme::frost ? "launcher-swish"
                                             : "launcher-press";
  return std::filesystem::path("themes") / std::string(rawValue(theme)) /
         (std::string(name) + ".wav");
}

InterfaceSounds::Loader InterfaceSounds::fileLoader(SoundClips& clips,
                                                    std::filesystem::path resources) {
  // The loader holds `clips` by reference, so that object must outlive it.
  return [&clips, resources = std::move(resources)](Theme theme, Cue cue) {
    return clips.load(resources / resourcePath(theme, cue));
  };
}

InterfaceSounds::InterfaceSounds(Loader load) : load_(std::move(load)) {}

// Pink clips play lower: a volume of 0.5 reaches them as 0.325.
float InterfaceSounds::gain() const {
  return theme_ == Theme::pink ? 0.65f : 1.0f;
}

void InterfaceSounds::stopCurrent() {
  if (current_)
    current_->stop();
  current_.reset();
}

// Naming the same theme again leaves a playing sound alone. An unknown or absent theme turns
// sounds off whatever "sound" says.
void InterfaceSounds::configure(const Json& settings) {
  const auto next = theme(stringMember(settings, "theme").value_or(""));
  if (next) {
    if (next != theme_) {
      stopCurrent();
      theme_ = next;
    }
    const Json* sound = member(settings, "sound");
    enabled_ = sound && sound->is_boolean() ? sound->get<bool>() : true;
  } else {
    if (theme_) {
      stopCurrent();
      theme_.reset();
    }
    enabled_ = false;
  }

  const Json* given = member(settings, "volume");
  // A missing volume counts as 65. 30 gives 0.3, 250 gives 1, and negative or non-finite values
  // give 0, which also stops the current sound.
  const double value = given && given->is_number() ? given->get<double>() : 65;
  if (!std::isfinite(value))
    volume_ = 0;
  else
    volume_ = value >= 100 ? 1.0f : static_cast<float>(std::max(value, 0.0) / 100);

  if (volume_ != 0 && enabled_) {
    // A change of volume reaches a sound that is playing.
    if (current_)
      current_->setVolume(volume_ * gain());
    return;
  }
  stopCurrent();
}

// A kept clip may have been stopped partway, so it is rewound first.
bool InterfaceSounds::start(InterfaceSoundClip& clip) {
  clip.setCurrentTime(0);
  clip.setVolume(volume_ * gain());
  return clip.play();
}

bool InterfaceSounds::play(Cue cue) {
  if (!enabled_ || !(volume_ > 0) || !theme_)
    return false;
  const auto key = std::make_pair(*theme_, cue);
  std::shared_ptr<InterfaceSoundClip> clip;
  if (const auto found = clips_.find(key); found != clips_.end())
    clip = found->second;
  else
    clip = load_(*theme_, cue);
  if (!clip)
    return false;
  clips_[key] = clip;

  // Reached only with a clip in hand, so a failed first load does not cut off the current sound.
  // The clip may be the current one, which then restarts.
  stopCurrent();
  if (start(*clip)) {
    current_ = clip;
    return true;
  }

  // A clip that will not play is read afresh, once.
  clip->stop();
  clips_.erase(key);
  auto fresh = load_(*theme_, cue);
  if (!fresh)
    return false;
  // The key was erased above, so after this failure the next play loads again.
  if (!start(*fresh)) {
    fresh->stop();
    return false;
  }
  clips_[key] = fresh;
  current_ = fresh;
  return true;
}

} // namespace zindle
