// A card window over a fake view, a manual scheduler and a fake clock.
#pragma once

#include "support/fake_card_window_view.h"
#include "support/fake_clock.h"
#include "support/fake_media_decoder.h"
#include "support/fake_pasteboard.h"
#include "support/fake_sheets.h"
#include "support/manual_scheduler.h"
#include "windows/card_window.h"
#include "windows/card_window_registry.h"

namespace zindle::test {

// The order of the members matters. The scheduler is built on the clock, and services bundles the
// five members above it, so they must be declared first. Members are destroyed in reverse, which
// lets the windows go while everything they use still exists.
struct CardWindowFixture {
  std::shared_ptr<NativeCardWindow> open(Json card, bool editing = false, bool isNew = false,
                                         std::optional<double> lifetime = std::nullopt,
                                         NativeCardWindow::Actions actions = {},
                                         std::optional<SecretBytes> attachment = std::nullopt) {
    NativeCardWindow::Options options;
    options.card = std::move(card);
    options.editing = editing;
    options.isNew = isNew;
    options.viewLifetime = lifetime;
    options.actions = std::move(actions);
    options.attachment = std::move(attachment);
    auto window = NativeCardWindow::make(services, std::move(options));
    // With keepWindows off the fixture holds no reference of its own, so a test can see what
    // happens when the returned pointer is dropped.
    if (keepWindows)
      opened.push_back(window);
    return window;
  }

  // The view made last among those still live. At least one window must be open, as back() on an
  // empty list is undefined.
  FakeCardWindowView& view() { return *views.live.back(); }

  FakeClock clock;
  ManualScheduler scheduler{clock};
  FakeCardWindowViews views;
  FakeMediaDecoder decoder;
  FakeSheets sheets;
  CardWindowServices services{scheduler, clock, views, decoder, sheets};
  // Windows stay alive for the test unless it says otherwise; they go first.
  bool keepWindows = true;
  std::vector<std::shared_ptr<NativeCardWindow>> opened;
};

inline Json memo(const std::string& id, bool isProtected = false) {
  return {{"id", id},
          {"type", "text"},
          {"title", "제목 " + id},
          {"value", "메모 " + id},
          {"protected", isProtected}};
}

// The default fileID is "F-1" whatever the id, so cards "F" and "G" share it. Passing nullopt
// leaves the key out altogether.
inline Json fileCard(const std::string& id, bool isProtected = false,
                     std::optional<std::string> fileID = "F-" + std::string("1")) {
  Json card = {{"id", id},
               {"type", "file"},
               {"title", "파일 " + id},
               {"value", "a.txt"},
               {"protected", isProtected}};
  if (fileID)
    card["fileID"] = *fileID;
  return card;
}

} // namespace zindle::test
