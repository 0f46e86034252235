/*
 * These tests write numbers through one KeyFileDefaults and read them through another on the same
 * path, so what they compare has been through the file. The first covers removal, refused values
 * and access rights; the second starts from a file that does not parse.
 */
#include "platform/linux/key_file_defaults.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace zindle::key_file_defaults_test {
namespace {

namespace fs = std::filesystem;

TEST(KeyFileDefaults, ValuesSurviveARestartAndTheFileIsOwnerOnly) {
  test::TempDir temp;
  const fs::path file = temp / "config/zindle/defaults.conf";
  {
    // The scope ends this object before the file is read again, as a restart would.
    KeyFileDefaults defaults(file);
    EXPECT_EQ(defaults.number("orbX"), std::nullopt);
    defaults.setNumber("orbX", 120.5);
    defaults.setNumber("orbY", -40);
    defaults.setNumber("timerDeadline", 1'700'000'123'456.0);
    defaults.remove("orbY");
    // Not stored: values that are not finite and names a key file cannot hold.
    defaults.setNumber("orbY", NAN);
    defaults.setNumber("bad=key", 1);
    defaults.setNumber("", 1);
  }
  KeyFileDefaults reloaded(file);
  EXPECT_EQ(reloaded.number("orbX"), 120.5);
  // Set to -40, removed, then given NAN: the refused value must not bring the key back.
  EXPECT_EQ(reloaded.number("orbY"), std::nullopt);
  EXPECT_EQ(reloaded.number("timerDeadline"), 1'700'000'123'456.0);
  EXPECT_EQ(reloaded.number("bad=key"), std::nullopt);

  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(file.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1)
      << "no temporary file is left behind";
}

TEST(KeyFileDefaults, AnUnreadableFileCountsAsEmptyAndIsReplacedOnTheNextWrite) {
  test::TempDir temp;
  const fs::path file = temp / "defaults.conf";
  // The first line looks like a usable value, yet the file is rejected as a whole.
  std::ofstream(file) << "orbX=1\n[[[not a key file\n\x01";

  KeyFileDefaults defaults(file);
  EXPECT_EQ(defaults.number("orbX"), std::nullopt);
  defaults.setNumber("orbX", 7);
  // The first object is still alive here, so the value must reach the disk without waiting for its
  // destructor.
  EXPECT_EQ(KeyFileDefaults(file).number("orbX"), 7);
}

} // namespace
} // namespace zindle::key_file_defaults_test
