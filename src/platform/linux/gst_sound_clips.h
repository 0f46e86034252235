// Interface sound clips over GStreamer: each clip holds its whole WAV file in memory
// and plays it through appsrc ! audioconvert ! volume ! audioresample ! sink. The
// volume element's level changes at once, also while playing; play reports true only
// once the pipeline reached PLAYING; putting the position back to 0 makes the next
// play start over. The sink element is chosen by factory name ("autoaudiosink", or
// "fakesink" in tests); without GStreamer or an audio device clips do not play.
// GStreamer starts with the first clip, not with the program: its start (and, on a
// fresh cache, the scan of every plugin) is not paid by a launch that plays nothing.
#pragma once

#include "platform/sound_clip.h"

#include <optional>
#include <string>

namespace zindle {

class GstSoundClips final : public SoundClips {
public:
  explicit GstSoundClips(std::string sink = "autoaudiosink");

  std::shared_ptr<InterfaceSoundClip> load(const std::filesystem::path& path) override;

private:
  bool available();

  std::string sink_;
  std::optional<bool> available_;
};

} // namespace zindle
