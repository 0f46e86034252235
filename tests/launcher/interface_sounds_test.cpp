#include "launcher/interface_sounds.h"

#include "support/fake_sound_clips.h"

#include <gtest/gtest.h>

#include <limits>

namespace zindle::interface_sounds_test {
namespace {

using Cue = InterfaceSounds::Cue;

struct SoundsFixture {
  SoundsFixture() { clips.resources = "/res"; }
  test::FakeSoundClips clips;
  InterfaceSounds sounds{InterfaceSounds::fileLoader(clips, "/res")};
};

TEST(InterfaceSounds, VolumeAndSwitchesFromTheSettings) {
  struct Case {
    const char* name;
    Json settings;
    bool enabled;
    float volume;
    bool plays;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"defaults", {{"theme", "frost"}}, true, 0.65f, true},
      {"150 counts as 100", {{"theme", "frost"}, {"volume", 150}}, true, 1.0f, true},
      {"-5 is silent", {{"theme", "frost"}, {"volume", -5}}, true, 0.0f, false},
      {"0 is silent", {{"theme", "frost"}, {"volume", 0}}, true, 0.0f, false},
      {"not a number counts as 65", {{"theme", "frost"}, {"volume", "x"}}, true, 0.65f, true},
      {"NaN is silent", {{"theme", "frost"}, {"volume", nan}}, true, 0.0f, false},
      {"sound off", {{"theme", "frost"}, {"sound", false}}, false, 0.65f, false},
      {"sound not a Boolean counts as on",
       {{"theme", "frost"}, {"sound", "no"}},
       true,
       0.65f,
       true},
      {"a theme without sounds", {{"theme", "mono"}, {"sound", true}}, false, 0.65f, false},
      {"no theme", {{"volume", 50}}, false, 0.5f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SoundsFixture f;
    f.sounds.configure(c.settings);
    EXPECT_EQ(f.sounds.enabled(), c.enabled);
    EXPECT_FLOAT_EQ(f.sounds.volume(), c.volume);
    EXPECT_EQ(f.sounds.play(Cue::tap), c.plays);
  }
}

TEST(InterfaceSounds, ThemeGainFilesAndTheCache) {
  SoundsFixture f;
  EXPECT_FALSE(f.sounds.play(Cue::tap)) << "silent before any theme";
  EXPECT_TRUE(f.clips.log.empty());

  f.sounds.configure({{"theme", "pink"}, {"volume", 80}});
  EXPECT_TRUE(f.sounds.play(Cue::launcher));
  test::FakeSoundClip* launcher = f.clips.playing();
  ASSERT_NE(launcher, nullptr);
  EXPECT_EQ(launcher->name, "themes/pink/launcher-press.wav");
  EXPECT_FLOAT_EQ(launcher->volume(), 0.52f);
  EXPECT_EQ(launcher->currentTime(), 0);

  // Tap stops the launcher first: one sound at a time.
  EXPECT_TRUE(f.sounds.play(Cue::tap));
  EXPECT_FALSE(launcher->playing);
  EXPECT_EQ(f.clips.playing()->name, "themes/pink/button-tap.wav");

  // Played again, the cached clip is rewound rather than read again.
  f.clips.log.clear();
  EXPECT_TRUE(f.sounds.play(Cue::launcher));
  EXPECT_EQ(f.clips.log, (std::vector<std::string>{"stop themes/pink/button-tap.wav",
                                                   "volume themes/pink/launcher-press.wav 0.52",
                                                   "play themes/pink/launcher-press.wav"}));

  f.sounds.configure({{"theme", "frost"}, {"volume", 80}});
  EXPECT_FALSE(launcher->playing) << "a new theme stops the old one's sound";
  EXPECT_TRUE(f.sounds.play(Cue::launcher));
  EXPECT_EQ(f.clips.playing()->name, "themes/frost/launcher-swish.wav");
  EXPECT_FLOAT_EQ(f.clips.playing()->volume(), 0.8f);
  f.sounds.configure({{"theme", "mochi"}});
  EXPECT_TRUE(f.sounds.play(Cue::launcher));
  EXPECT_EQ(f.clips.playing()->name, "themes/mochi/launcher-press.wav");
}

TEST(InterfaceSounds, SettingsReachAClipThatIsPlaying) {
  SoundsFixture f;
  f.sounds.configure({{"theme", "frost"}, {"volume", 50}});
  ASSERT_TRUE(f.sounds.play(Cue::tap));
  test::FakeSoundClip* tap = f.clips.playing();

  // The same theme again keeps it playing, at the new volume.
  f.sounds.configure({{"theme", "frost"}, {"sound", true}, {"volume", 90}});
  EXPECT_TRUE(tap->playing);
  EXPECT_FLOAT_EQ(tap->volume(), 0.9f);

  // Volume 0 stops it; so does a theme without sounds.
  f.sounds.configure({{"theme", "frost"}, {"volume", 0}});
  EXPECT_FALSE(tap->playing);
  f.sounds.configure({{"theme", "frost"}});
  ASSERT_TRUE(f.sounds.play(Cue::tap));
  f.sounds.configure({{"theme", "mono"}, {"sound", true}, {"volume", 100}});
  EXPECT_FALSE(f.clips.playing());
  EXPECT_FALSE(f.sounds.play(Cue::tap));
  EXPECT_FALSE(f.sounds.currentTheme());
}

TEST(InterfaceSounds, AMissingFileCachesNothingAndAFailedPlayReloadsOnce) {
  SoundsFixture f;
  f.clips.missing = {"themes/mochi/button-tap.wav"};
  f.sounds.configure({{"theme", "mochi"}});
  EXPECT_FALSE(f.sounds.play(Cue::tap));
  EXPECT_FALSE(f.sounds.play(Cue::tap));
  EXPECT_EQ(f.clips.log, (std::vector<std::string>{"load themes/mochi/button-tap.wav",
                                                   "load themes/mochi/button-tap.wav"}))
      << "each play looks for the file again";

  // A clip that will not play is replaced by a fresh load, once.
  f.clips.log.clear();
  f.clips.failingPlays["themes/mochi/launcher-press.wav"] = 1;
  EXPECT_TRUE(f.sounds.play(Cue::launcher));
  EXPECT_EQ(f.clips.made.size(), 2u);
  EXPECT_FALSE(f.clips.made[0]->playing);
  EXPECT_TRUE(f.clips.made[1]->playing);
  f.clips.log.clear();
  EXPECT_TRUE(f.sounds.play(Cue::launcher));
  EXPECT_EQ(f.clips.made.size(), 2u) << "the fresh clip is the cached one";

  // When the fresh one fails too, nothing stays cached.
  f.clips.failingPlays["themes/mochi/launcher-press.wav"] = 2;
  EXPECT_FALSE(f.sounds.play(Cue::launcher));
  EXPECT_EQ(f.clips.made.size(), 3u);
  f.clips.log.clear();
  EXPECT_TRUE(f.sounds.play(Cue::launcher));
  EXPECT_EQ(f.clips.log.front(), "load themes/mochi/launcher-press.wav");
}

} // namespace
} // namespace zindle::interface_sounds_test
