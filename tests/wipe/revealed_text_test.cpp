// Revealed content must not outlive its use in memory the process gives back. This
// binary replaces the global operator new and delete, so it runs on its own: while
// a test counts, every block freed through delete is searched for a marker text
// before it goes, and under AddressSanitizer so is every block freed through free()
// (ICU's strings, for one).
#include "storage/card_store.h"

#include "app/app_delegate.h"
#include "base/revealed_json.h"
#include "cardlist/native_cards_controller.h"
#include "support/card_documents.h"
#include "support/fake_card_window_view.h"
#include "support/faulty_file_system.h"
#include "support/protected_app.h"
#include "support/store_harness.h"
#include "windows/card_windows_controller.h"
#include "wipe/freed_blocks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <new>

namespace {

using zindle::test::wipe::counting;
using zindle::test::wipe::markedBlocks;

void inspect(void* block) {
  if (!block || !counting.load(std::memory_order_relaxed))
    return;
  if (zindle::test::wipe::holdsMarker(block, malloc_usable_size(block)))
    markedBlocks.fetch_add(1, std::memory_order_relaxed);
}

// Every block starts cleared to its usable end. Without this, the allocator hands
// back memory that still holds what an earlier owner left in it, beyond what the
// new owner asked for and writes, and the search finds that instead; sanitizer
// builds hid it by keeping freed memory apart for a while.
void* cleared(void* block) {
  if (block)
    std::memset(block, 0, malloc_usable_size(block));
  return block;
}

void* allocate(std::size_t size) {
  return cleared(std::malloc(size ? size : 1));
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
  void* block = nullptr;
  const std::size_t align = std::max(static_cast<std::size_t>(alignment), sizeof(void*));
  return posix_memalign(&block, align, size ? size : 1) == 0 ? cleared(block) : nullptr;
}

void release(void* block) noexcept {
  inspect(block);
  zindle::test::wipe::searched = true;
  std::free(block);
  zindle::test::wipe::searched = false;
}

} // namespace

void* operator new(std::size_t size) {
  if (void* block = allocate(size))
    return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  if (void* block = allocateAligned(size, alignment))
    return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return operator new(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocateAligned(size, alignment);
}
void operator delete(void* block) noexcept {
  release(block);
}
void operator delete[](void* block) noexcept {
  release(block);
}
void operator delete(void* block, std::size_t) noexcept {
  release(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  release(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
  release(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  release(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
  release(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
  release(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
  release(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
  release(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  release(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  release(block);
}

namespace zindle {
namespace {

using test::StoreHarness;
using test::wipe::markedBlocksFreedBy;
using test::wipe::markedText;
using ByteSpan = CardStore::ByteSpan;

// Hooked before any test runs, so that every case sees the whole heap.
const bool heapWatched = test::wipe::heapWatched();

TEST(RevealedText, TheCountSeesAnUnwipedBlock) {
  std::string plainText = markedText(100), wipedText = markedText(100);
  EXPECT_EQ(markedBlocksFreedBy([&] { std::string().swap(plainText); }), 1);
  EXPECT_EQ(markedBlocksFreedBy([&] {
              wipeString(wipedText);
              std::string().swap(wipedText);
            }),
            0);
  if (!heapWatched)
    GTEST_SKIP() << "blocks freed through free() are seen only under AddressSanitizer";
  const std::string text = markedText(100);
  char* copy = strdup(text.c_str());
  EXPECT_EQ(markedBlocksFreedBy([&] { std::free(copy); }), 1);
}

// A repeated member name: the value it replaces is wiped as well.
TEST(RevealedText, ParsingRevealedJsonLeavesNoUnwipedCopy) {
  const std::string value = markedText(2'000);
  Json escaped = value;
  const std::string text = "{\"value\":" + toJsonText(escaped) +
                           ",\"value\":" + toJsonText(escaped) + ",\"list\":[" +
                           toJsonText(escaped) + "]}";
  Json parsed;
  EXPECT_EQ(markedBlocksFreedBy([&] {
              parsed = parseRevealedJson(text);
              wipeJson(parsed);
            }),
            0);
}

TEST(RevealedText, SealingAProtectedCardLeavesNoUnwipedCopy) {
  StoreHarness harness;
  const SecretBytes key = randomKey();
  CardStore& store = harness.open(test::documentWith(Json::array()));
  // Large enough that every growing buffer on the way grows many times over.
  const Json memo = test::memo("memo", markedText(240'000));
  const Json file = test::fileCard("file", "");
  const std::string attachment = markedText(120'000);
  const Bytes bytes(attachment.begin(), attachment.end());

  EXPECT_EQ(markedBlocksFreedBy([&] {
              store.protectedCards().protectCard(memo, std::nullopt, key);
              store.protectedCards().protectCard(file, ByteSpan(bytes), key);
            }),
            0);
  ASSERT_TRUE(store.protectedCards().protectedRevision("memo") &&
              store.protectedCards().protectedRevision("file"));
}

TEST(RevealedText, ReadingAProtectedCardLeavesNoUnwipedCopy) {
  StoreHarness harness;
  const SecretBytes key = randomKey();
  CardStore& store = harness.open(test::documentWith(Json::array()));
  const std::string attachment = markedText(120'000);
  const Bytes bytes(attachment.begin(), attachment.end());
  store.protectedCards().protectCard(test::memo("memo", markedText(240'000)), std::nullopt, key);
  store.protectedCards().protectCard(test::fileCard("file", ""), ByteSpan(bytes), key);

  const struct {
    const char* name;
    std::function<ProtectedCard(const std::string&)> read;
  } reads[] = {
      {"readProtected",
       [&](const std::string& id) { return store.protectedCards().readProtected(id, key); }},
      {"readProtectedMetadata",
       [&](const std::string& id) {
         return store.protectedCards().readProtectedMetadata(id, key);
       }},
  };
  for (const auto& r : reads)
    for (const std::string id : {"memo", "file"})
      EXPECT_EQ(markedBlocksFreedBy([&] { (void)r.read(id); }), 0) << r.name << " " << id;
}

// Card "A" revealed in the native list, which shows the cards that match `query`.
void unlockInNativeList(test::ProtectedApp& app, const std::string& query = "") {
  app.setTheme("mono");
  app.post({{"method", "nativeCardsLayout"},
            {"payload",
             {{"visible", true},
              {"x", 0},
              {"y", 0},
              {"width", 300},
              {"height", 400},
              {"viewportWidth", 300},
              {"viewportHeight", 400},
              {"query", query}}}});
  app.app->nativeCardsController().performNativeCardAction(
      NativeCardAction::forCard(NativeCardAction::Kind::unlock, "A"));
  app.authenticate();
  app.settle();
  app.app->nativeCardsController().refreshNativeCards();
}

TEST(RevealedText, RevealsCopiesAndTheNativeListLeaveNoUnwipedCopy) {
  const struct {
    const char* name;
    std::function<void(test::ProtectedApp&)> act;
  } cases[] = {
      {"a reveal",
       [](test::ProtectedApp& app) {
         app.send("revealProtectedCard", {{"id", "A"}});
         app.authenticate();
         app.settle();
       }},
      {"a copy",
       [](test::ProtectedApp& app) {
         app.send("copyCard", {{"id", "A"}});
         app.authenticate();
         app.settle();
       }},
      {"a native refresh", [](test::ProtectedApp& app) { unlockInNativeList(app); }},
      // The search folds the revealed text; beyond ASCII it goes through ICU.
      {"a native refresh with a query",
       [](test::ProtectedApp& app) { unlockInNativeList(app, "REVEALED"); }},
      {"a native refresh with a query over Korean",
       [](test::ProtectedApp& app) { unlockInNativeList(app, "비밀"); }},
  };
  const std::string secret = markedText(200'000);
  const std::string korean = "비밀 Él " + markedText(20'000);
  for (const auto& c : cases) {
    for (const std::string* text : {&secret, &korean}) {
      test::ProtectedApp app;
      app.protect("A", *text);
      EXPECT_EQ(markedBlocksFreedBy([&] { c.act(app); }), 0)
          << c.name << (text == &korean ? " (Korean text)" : "");
    }
  }
}

// A part of a revealed memo copied through the native list, as its selection is.
TEST(RevealedText, ASelectionCopiedFromTheNativeListLeavesNoUnwipedCopy) {
  test::ProtectedApp app;
  const std::string secret = "비밀 " + markedText(20'000);
  app.protect("A", secret);
  unlockInNativeList(app);
  NativeCardsController& list = app.app->nativeCardsController();
  ASSERT_EQ(list.state().values.count("A"), 1u);
  // Characters 3 to 503: the bytes after "비밀 ", 500 of them.
  NativeCardAction copy = NativeCardAction::copySelection("A", 3, 503, secret.substr(7, 500));
  EXPECT_EQ(markedBlocksFreedBy([&] {
              list.performNativeCardAction(copy);
              app.settle();
            }),
            0);
  EXPECT_EQ(app.fakes.fakePasteboard.text, secret.substr(7, 500));
  wipeString(copy.text);
}

// A protected card's editor saved while another save is written: the edit waits its
// turn on the storage queue, lands, and neither the revealed text nor what was typed
// is left in a block freed meanwhile, on either thread.
TEST(RevealedText, AProtectedCardWindowsSaveDuringAWriteLeavesNoUnwipedCopy) {
  test::FaultyFileSystem disk;
  test::ProtectedApp app([&disk](test::FakePlatform& fakes) {
    fakes.backgroundStoreWrites = true;
    fakes.fileSystem = &disk;
  });
  const StoreWrites& writes = *app.app->store().writes;
  // A memo holds at most 2,000 characters.
  app.protect("P", "비밀 " + markedText(1'500));
  std::string typed = "바뀐 비밀 " + markedText(1'800);
  const auto& windows = app.app->cardWindows().state().cardWindows.windows();
  std::shared_ptr<NativeCardWindow> window;

  EXPECT_EQ(markedBlocksFreedBy([&] {
              app.send("protectedCard", {{"id", "P"}, {"action", "edit"}});
              app.authenticate();
              ASSERT_TRUE(app.fakes.mainQueue.turnUntil([&] { return windows.size() == 1; }));
              window = windows.at(0).second;
              auto& editor = static_cast<test::FakeCardWindowView&>(window->view());
              wipeString(editor.memo);
              editor.memo = typed;

              disk.holdAt("rename");
              app.send("saveCard",
                       {{"card", {{"id", "A"}, {"type", "text"}, {"title", "A"}, {"value", ""}}}});
              ASSERT_TRUE(disk.waitUntilHeld());
              editor.press(CardWindowAction::save);
              EXPECT_FALSE(window->cleared()) << "waiting for the write";
              disk.release();
              ASSERT_TRUE(app.fakes.mainQueue.turnUntil([&] {
                return window->cleared() && !writes.busy();
              })) << editor.message;
              window.reset();
              app.settle();
            }),
            0);
  Json saved = app.cards().protectedCards().readProtected("P", test::protectionKey()).card;
  EXPECT_EQ(saved.at("value"), typed);
  EXPECT_TRUE(app.cards().card("A"));
  wipeJson(saved);
  wipeString(typed);
}

} // namespace
} // namespace zindle
