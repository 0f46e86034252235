// InterfaceSoundClip is one short sound held in memory and ready to play, as the
// interface's sound effects need: a volume that applies at once, even to a sound that
// is playing, a position that can be put back to the start, and play and stop.
// SoundClips reads them from files.
#pragma once

#include <filesystem>
#include <memory>

namespace zindle {

class InterfaceSoundClip {
public:
  virtual ~InterfaceSoundClip() = default;

  virtual float volume() const = 0;
  virtual void setVolume(float volume) = 0;
  // Seconds from the start; setting 0 makes the next play start from the beginning.
  virtual double currentTime() const = 0;
  virtual void setCurrentTime(double seconds) = 0;
  // Whether playing started.
  virtual bool play() = 0;
  virtual bool stop() = 0;
};

class SoundClips {
public:
  virtual ~SoundClips() = default;

  // The sound file at `path`, read whole; nothing when it is missing, unreadable or
  // not a sound this platform plays.
  virtual std::shared_ptr<InterfaceSoundClip> load(const std::filesystem::path& path) = 0;
};

} // namespace zindle
