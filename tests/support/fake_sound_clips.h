// Sound clips without an audio device. Every clip records what it is asked into one
// log ("load PATH", "play PATH", "stop PATH", "volume PATH V"); a path listed as
// missing loads nothing, and a test may make the next plays of a path fail.
#pragma once

#include "platform/sound_clip.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace zindle::test {

class FakeSoundClips;

class FakeSoundClip : public InterfaceSoundClip {
public:
  FakeSoundClip(FakeSoundClips& owner, std::string name) : owner_(owner), name(std::move(name)) {}

  float volume() const override { return volume_; }
  void setVolume(float volume) override;
  double currentTime() const override { return time_; }
  void setCurrentTime(double seconds) override { time_ = seconds; }
  bool play() override;
  bool stop() override;

  bool playing = false;

private:
  FakeSoundClips& owner_;
  float volume_ = 1;
  double time_ = 0.3; // not at the start until told

public:
  const std::string name;
};

class FakeSoundClips : public SoundClips {
public:
  std::shared_ptr<InterfaceSoundClip> load(const std::filesystem::path& path) override;

  // The path below `resources`, as clips are named.
  std::filesystem::path resources;
  std::set<std::string> missing;
  // How many of the next plays of a name fail.
  std::map<std::string, int> failingPlays;
  std::vector<std::string> log;
  // Every clip made, in order.
  std::vector<std::shared_ptr<FakeSoundClip>> made;

  // The clip that plays now, or null.
  FakeSoundClip* playing() const;
};

} // namespace zindle::test
