// The store's writes on the storage queue while a real GLib main loop turns: a save
// lands in a later turn, what changes the store meanwhile waits in order, and
// nothing holds the queue in a loop of its own.
#include "platform/linux/glib_main_queue.h"
#include "platform/serial_queue.h"
#include "storage/store_writes.h"
#include "support/card_documents.h"
#include "support/gui_loop.h"
#include "support/store_harness.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace zindle::store_writes_test {
namespace {

using test::memo;
using test::savedItems;
using test::spinUntil;

class StoreWritesTest : public ::testing::Test {
protected:
  // Holds the storage queue until the returned promise is kept: a write queued
  // meanwhile waits behind it, as behind a slow disk.
  std::promise<void> holdQueue() {
    std::promise<void> release;
    io.async([held = release.get_future().share()] { held.wait(); });
    return release;
  }

  // A store over the harness's folder that writes through `writes`.
  CardStore& store() {
    if (!cards)
      cards = std::make_unique<CardStore>(harness.vault(), harness.vault().loadState(), &writes);
    return *cards;
  }

  GLibMainQueue main;
  ThreadSerialQueue io{"test.storage", main};
  test::StoreHarness harness;
  StoreWrites writes{main, io};
  std::unique_ptr<CardStore> cards;
};

TEST_F(StoreWritesTest, ASaveLandsInALaterTurnAndWhatWaitsRunsAfterItInOrder) {
  CardStore& cards = store();
  std::promise<void> release = holdQueue();
  std::vector<std::string> seen;
  const auto landed = [&](const char* name) {
    return [&seen, name](std::exception_ptr error) {
      seen.push_back(error ? errorText(error) : std::string(name) + " landed");
    };
  };
  cards.upsertUnprotected(memo("a", "하나"), std::nullopt, std::nullopt, landed("a"));
  // The save returned with its write in flight: the store still shows the document
  // before it, a second write is refused rather than computed from that document,
  // and work that changes the store waits.
  EXPECT_TRUE(writes.writing());
  EXPECT_FALSE(cards.card("a"));
  cards.upsertUnprotected(memo("x", "없음"), std::nullopt, std::nullopt, landed("x"));
  writes.queue([&] {
    seen.push_back("b runs");
    cards.upsertUnprotected(memo("b", "둘"), std::nullopt, std::nullopt, landed("b"));
  });
  writes.queue([&] {
    seen.push_back("c runs");
    cards.upsertUnprotected(memo("c", "셋"), std::nullopt, std::nullopt, landed("c"));
  });
  EXPECT_TRUE(writes.busy());
  release.set_value();
  ASSERT_TRUE(spinUntil([&] { return !writes.busy() && seen.back() == "c landed"; }));
  EXPECT_EQ(seen, (std::vector<std::string>{kStoreBusyText, "a landed", "b runs", "b landed",
                                            "c runs", "c landed"}));
  EXPECT_EQ(test::ids(cards.sanitizedState()["privateContent"]["items"]),
            (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(test::ids(savedItems(harness)), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(StoreWritesTest, AFailedWriteLeavesMemoryAndDiskAsTheyWereAndLetsTheWaitingRun) {
  CardStore& cards = store();
  bool saved = false;
  cards.upsertUnprotected(memo("a", "하나"), std::nullopt, std::nullopt,
                          [&](std::exception_ptr error) { saved = !error; });
  ASSERT_TRUE(spinUntil([&] { return saved; }));
  const Json before = cards.state();
  const auto filesBefore = harness.files();

  harness.fileSystem().failAt("fsync", EIO);
  std::exception_ptr failure;
  bool waited = false;
  cards.upsertUnprotected(test::fileCard("f", ""), SecretBytes::fromString("첨부"), std::nullopt,
                          [&](std::exception_ptr error) { failure = error; });
  writes.queue([&] { waited = true; });
  ASSERT_TRUE(spinUntil([&] { return waited; }));
  EXPECT_TRUE(failure);
  EXPECT_EQ(cards.state(), before);
  EXPECT_EQ(harness.files(), filesBefore);
}

// A landing that goes on into a loop of its own (a modal alert) does not hold the
// queue: what waits runs inside that loop.
TEST_F(StoreWritesTest, AModalLoopInALandingDoesNotHoldWhatWaits) {
  CardStore& cards = store();
  std::promise<void> release = holdQueue();
  bool waited = false;
  bool looped = false;
  cards.upsertUnprotected(memo("a", "하나"), std::nullopt, std::nullopt,
                          [&](std::exception_ptr) { looped = spinUntil([&] { return waited; }); });
  writes.queue([&] { waited = true; });
  release.set_value();
  ASSERT_TRUE(spinUntil([&] { return waited; }));
  EXPECT_TRUE(looped);
}

} // namespace
} // namespace zindle::store_writes_test
