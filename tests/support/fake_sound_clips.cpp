/*
 * The factory and the clips it makes write to the factory's single log, so a test sees the order
 * of calls across clips. Each clip keeps a reference to its factory, which must outlive it.
 */
#include "support/fake_sound_clips.h"

#include <cstdio>

namespace zindle::test {

void FakeSoundClip::setVolume(float volume) {
  volume_ = volume;
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", volume);
  owner_.log.push_back("volume " + name + " " + text);
}

bool FakeSoundClip::play() {
  owner_.log.push_back("play " + name);
  // A name without an entry gets 0 and plays. With 2, two plays return false and the third
  // succeeds.
  if (int& failing = owner_.failingPlays[name]; failing > 0) {
    --failing;
    return false;
  }
  playing = true;
  return true;
}

bool FakeSoundClip::stop() {
  owner_.log.push_back("stop " + name);
  playing = false;
  return true;
}

std::shared_ptr<InterfaceSoundClip> FakeSoundClips::load(const std::filesystem::path& path) {
  const std::string name = path.lexically_relative(resources).generic_string();
  log.push_back("load " + name);
  if (missing.contains(name))
    return nullptr;
  auto clip = std::make_shared<FakeSoundClip>(*this, name);
  made.push_back(clip);
  return clip;
}

// When several clips play, the one made first wins.
FakeSoundClip* FakeSoundClips::playing() const {
  for (const auto& clip : made)
    if (clip->playing)
      return clip.get();
  return nullptr;
}

} // namespace zindle::test
