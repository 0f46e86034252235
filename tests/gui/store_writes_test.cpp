// The store's writes on the storage queue while a real GLib main loop turns.
#include "platform/linux/glib_main_queue.h"
#include "platform/serial_queue.h"
#include "storage/store_writes.h"
#include "support/card_documents.h"
#include "support/gui_loop.h"
#include "support/store_harness.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <future>
#include <string>
#include <vector>

namespace zindle::store_writes_test {
namespace {

using test::memo;
using test::savedItems;
using test::spinUntil;

class StoreWritesTest : public ::testing::Test {
protected:
  StoreWritesTest() {
    harness.vault().setWriteRunner(
        [this](const std::function<void()>& write) { writes.run(write); });
  }
  ~StoreWritesTest() override { harness.vault().setWriteRunner(nullptr); }

  // Holds the storage queue until the returned promise is kept: a write queued
  // meanwhile waits behind it, as behind a slow disk.
  std::promise<void> holdQueue() {
    std::promise<void> release;
    io.async([held = release.get_future().share()] { held.wait(); });
    return release;
  }

  GLibMainQueue main;
  ThreadSerialQueue io{"test.storage", main};
  test::StoreHarness harness;
  StoreWrites writes{main, io};
};

TEST_F(StoreWritesTest, ASaveWaitsForItsWriteWhileTheLoopTurnsAndWhatWaitsRunsAfter) {
  CardStore& cards = harness.store();
  std::promise<void> release = holdQueue();
  std::vector<std::string> seen;
  main.async([&] {
    // The loop turns while the write is held: the store still shows the document
    // before the save, a second change is refused rather than computed from it, and
    // work that changes the store waits.
    seen.push_back(writes.writing() ? "writing" : "idle");
    seen.push_back(cards.card("a") ? "adopted" : "not adopted");
    try {
      cards.upsertUnprotected(memo("b", "둘"));
      seen.push_back("second saved");
    } catch (const Failure& failure) {
      seen.push_back(failure.description());
    }
    writes.whenIdle([&] {
      seen.push_back("waited");
      cards.upsertUnprotected(memo("c", "셋"));
    });
    seen.push_back(writes.busy() ? "busy" : "free");
    release.set_value();
  });
  {
    const StoreWrites::Background background(&writes);
    cards.upsertUnprotected(memo("a", "하나"));
  }
  seen.push_back(cards.card("a") ? "adopted" : "not adopted");
  ASSERT_TRUE(spinUntil([&] { return seen.back() == "waited"; }));
  EXPECT_EQ(seen, (std::vector<std::string>{"writing", "not adopted", kStoreBusyText, "busy",
                                            "adopted", "waited"}));
  EXPECT_FALSE(writes.busy());
  // The waiting change ran outside any Background scope: in place, at once.
  EXPECT_EQ(test::ids(cards.sanitizedState()["privateContent"]["items"]),
            (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(test::ids(savedItems(harness)), (std::vector<std::string>{"a", "c"}));
}

TEST_F(StoreWritesTest, AFailedWriteLeavesMemoryAndDiskAsTheyWereAndLetsTheWaitingRun) {
  CardStore& cards = harness.store();
  cards.upsertUnprotected(memo("a", "하나"));
  const Json before = cards.state();
  const auto filesBefore = harness.files();
  harness.fileSystem().failAt("fsync", EIO);
  bool waited = false;
  main.async([&] { writes.whenIdle([&] { waited = true; }); });
  {
    const StoreWrites::Background background(&writes);
    EXPECT_THROW(cards.upsertUnprotected(memo("b", "둘")), Failure);
  }
  EXPECT_EQ(cards.state(), before);
  EXPECT_EQ(harness.files(), filesBefore);
  EXPECT_TRUE(spinUntil([&] { return waited; }));
}

} // namespace
} // namespace zindle::store_writes_test
