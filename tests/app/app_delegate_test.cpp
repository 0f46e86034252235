/*
 * Checks both ends of an AppDelegate's life on a FakePlatform: building one touches neither the
 * disk nor the keychain, and destroying one finishes the work still queued on its io queue.
 */
#include "app/app_delegate.h"

#include "base/uuid.h"
#include "bridge/panel_controller.h"
#include "support/fake_platform.h"

#include <gtest/gtest.h>

namespace zindle::app_delegate_test {
namespace {

TEST(AppDelegate, ConstructionOpensNothingAndStartsFresh) {
  test::FakePlatform fakes;
  AppDelegate first(fakes.platform());
  AppDelegate second(fakes.platform());

  const std::string& epoch = first.panel().state().stateEpoch;
  EXPECT_EQ(canonicalUuid(epoch), epoch) << "an upper-case UUID";
  EXPECT_NE(second.panel().state().stateEpoch, epoch);

  EXPECT_EQ(first.store().storage, fakes.folders.data / "Tindlebox");
  // Even the parent of the storage folder is absent, so the path above was only computed.
  EXPECT_FALSE(std::filesystem::exists(fakes.folders.data));
  EXPECT_EQ(first.io().label(), "local.tindlebox.storage");
  EXPECT_EQ(first.panel().state().layoutBaseWidth, 462.0);
  EXPECT_FALSE(first.panel().state().loadFailed);
  EXPECT_FALSE(first.store().vault);
  EXPECT_FALSE(first.store().cards);
  EXPECT_EQ(first.state(), Json::object());
  EXPECT_EQ(fakes.keychain.reads, 0);
  EXPECT_TRUE(fakes.alerts.shown.empty());
}

TEST(AppDelegate, StorageWorkStillQueuedFinishesBeforeTheControllerGoes) {
  test::FakePlatform fakes;
  bool ran = false;
  {
    AppDelegate delegate(fakes.platform());
    // `ran` is read right after the scope closes, with no wait, so the destructor itself has to
    // see the job through.
    delegate.io().async([&ran] { ran = true; });
  }
  EXPECT_TRUE(ran);
}

} // namespace
} // namespace zindle::app_delegate_test
