#include "platform/linux/gst_sound_clips.h"

#include "platform/wav_file.h"

#include <gst/gst.h>

namespace zindle {
namespace {

// Long enough for a sink to open its device; the launch of a sound waits no longer.
constexpr GstClockTime kStartTimeout = 500 * GST_MSECOND;

class GstSoundClip final : public InterfaceSoundClip {
public:
  GstSoundClip(WavSound sound, const std::string& sink) : sound_(std::move(sound)) {
    pipeline_ = gst_pipeline_new(nullptr);
    gst_object_ref_sink(pipeline_);
    source_ = gst_element_factory_make("appsrc", nullptr);
    GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
    volume_ = gst_element_factory_make("volume", nullptr);
    GstElement* resample = gst_element_factory_make("audioresample", nullptr);
    GstElement* output = gst_parse_bin_from_description(sink.c_str(), TRUE, nullptr);
    if (!source_ || !convert || !volume_ || !resample || !output) {
      for (GstElement* e : {source_, convert, volume_, resample, output})
        if (e)
          gst_object_unref(gst_object_ref_sink(e));
      source_ = volume_ = nullptr;
      return;
    }
    GstCaps* caps = gst_caps_new_simple(
        "audio/x-raw", "format", G_TYPE_STRING, "S16LE", "layout", G_TYPE_STRING, "interleaved",
        "rate", G_TYPE_INT, sound_.sampleRate, "channels", G_TYPE_INT, sound_.channels, nullptr);
    g_object_set(source_, "caps", caps, "format", GST_FORMAT_TIME, nullptr);
    gst_caps_unref(caps);
    gst_bin_add_many(GST_BIN(pipeline_), source_, convert, volume_, resample, output, nullptr);
    valid_ = gst_element_link_many(source_, convert, volume_, resample, output, nullptr);
  }

  ~GstSoundClip() override {
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
  }

  GstSoundClip(const GstSoundClip&) = delete;
  GstSoundClip& operator=(const GstSoundClip&) = delete;

  float volume() const override { return volumeLevel_; }

  void setVolume(float volume) override {
    volumeLevel_ = volume;
    if (volume_)
      g_object_set(volume_, "volume", static_cast<double>(volume), nullptr);
  }

  double currentTime() const override {
    gint64 position = 0;
    if (rewound_ || !gst_element_query_position(pipeline_, GST_FORMAT_TIME, &position))
      return 0;
    return static_cast<double>(position) / GST_SECOND;
  }

  void setCurrentTime(double seconds) override {
    if (seconds != 0)
      return;
    rewound_ = true;
    if (playing())
      play();
  }

  bool play() override {
    if (!valid_)
      return false;
    if (finished())
      rewound_ = true;
    if (rewound_ && !restart())
      return false;
    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
      return stopAfterFailure();
    GstState state = GST_STATE_NULL;
    const GstStateChangeReturn change =
        gst_element_get_state(pipeline_, &state, nullptr, kStartTimeout);
    if (change == GST_STATE_CHANGE_FAILURE || state != GST_STATE_PLAYING || failed())
      return stopAfterFailure();
    return true;
  }

  bool stop() override {
    gst_element_set_state(pipeline_, GST_STATE_READY);
    rewound_ = true;
    return true;
  }

private:
  bool playing() const {
    GstState state = GST_STATE_NULL;
    gst_element_get_state(pipeline_, &state, nullptr, 0);
    return state == GST_STATE_PLAYING;
  }

  // Back to READY empties the source, which takes data again once started (PAUSED);
  // the whole sound goes in again.
  bool restart() {
    if (gst_element_set_state(pipeline_, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE ||
        gst_element_set_state(pipeline_, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
      return false;
    drainBus();
    GstBuffer* buffer = gst_buffer_new_memdup(sound_.samples.data(), sound_.samples.size());
    GST_BUFFER_PTS(buffer) = 0;
    GST_BUFFER_DURATION(buffer) = static_cast<GstClockTime>(sound_.seconds() * GST_SECOND);
    GstFlowReturn flow = GST_FLOW_OK;
    g_signal_emit_by_name(source_, "push-buffer", buffer, &flow);
    gst_buffer_unref(buffer);
    g_signal_emit_by_name(source_, "end-of-stream", &flow);
    rewound_ = false;
    return true;
  }

  bool stopAfterFailure() {
    stop();
    return false;
  }

  void drainBus() {
    GstBus* bus = gst_element_get_bus(pipeline_);
    while (GstMessage* message = gst_bus_pop(bus))
      gst_message_unref(message);
    gst_object_unref(bus);
  }

  bool busHas(GstMessageType type) {
    GstBus* bus = gst_element_get_bus(pipeline_);
    GstMessage* message = gst_bus_pop_filtered(bus, type);
    gst_object_unref(bus);
    if (!message)
      return false;
    gst_message_unref(message);
    return true;
  }

  bool finished() { return busHas(GST_MESSAGE_EOS); }
  bool failed() { return busHas(GST_MESSAGE_ERROR); }

  WavSound sound_;
  GstElement* pipeline_ = nullptr;
  GstElement* source_ = nullptr;
  GstElement* volume_ = nullptr;
  bool valid_ = false;
  bool rewound_ = true;
  float volumeLevel_ = 1;
};

} // namespace

GstSoundClips::GstSoundClips(std::string sink) : sink_(std::move(sink)) {}

bool GstSoundClips::available() {
  if (!available_)
    available_ = gst_init_check(nullptr, nullptr, nullptr) != FALSE;
  return *available_;
}

std::shared_ptr<InterfaceSoundClip> GstSoundClips::load(const std::filesystem::path& path) {
  if (!available())
    return nullptr;
  auto sound = readWav(path);
  if (!sound)
    return nullptr;
  return std::make_shared<GstSoundClip>(std::move(*sound), sink_);
}

} // namespace zindle
