/*
 * Wires the fakes into one Platform and drives the work they queue. The constructor points them at
 * shared folders and resources, a test then swaps or adjusts what it needs, and platform() binds
 * the choices made by that time. Queues made through the bundle are remembered here, which lets
 * settle run them together with the main queue.
 */
#include "support/fake_platform.h"

#include "base/file_url.h"
#include "bridge/page_location.h"
#include "storage/store_state.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zindle::test {

std::filesystem::path fixtureResources() {
  return ZINDLE_TEST_FIXTURES "/resources";
}

std::filesystem::path appResources() {
  return ZINDLE_APP_RESOURCES;
}

// Gives an empty string when the fixtures have no page path to offer.
std::string fixturePageUrl() {
  const auto page = expectedPagePath(fixtureResources());
  return page ? fileUrlOf(*page) : std::string();
}

FakeUserFolders::~FakeUserFolders() = default;
FakeAppcastParser::~FakeAppcastParser() = default;
RecordingKeychain::~RecordingKeychain() = default;

FakePlatform::FakePlatform() {
  folders.data = home / "data";
  folders.cache = home / "cache";
  folders.downloadFolder = home / "Downloads";
  folders.documentsFolder = home / "Documents";
  folders.homeFolder = home.path();
  alerts.scheduler = &scheduler;
  bundle.resources = fixtureResources();
  fakeWebViews.pageUrl = fixturePageUrl();
  launcherWindows.resources = bundle.resources;
  soundClips.resources = bundle.resources;
}

FakePlatform::~FakePlatform() = default;

FakeWebView* FakePlatform::web() const {
  return fakeWebViews.made.empty() ? nullptr : fakeWebViews.made.back();
}

FakePanelWindow* FakePlatform::panel() const {
  return fakePanels.made.empty() ? nullptr : fakePanels.made.back();
}

FakeLauncherWindow* FakePlatform::launcher() const {
  return launcherWindows.made.empty() ? nullptr : launcherWindows.made.back();
}

// The overrides and pointers are read now, so swapping one later does not change a bundle already
// built. The bundle refers to members of this object, and its queue factory captures `this`, so it
// must not be used after the FakePlatform is gone.
Platform FakePlatform::platform() {
  return Platform{
      .application = application,
      .mainQueue = mainQueue,
      .scheduler = schedulerOverride ? *schedulerOverride : scheduler,
      .clock = clock,
      .defaults = defaults,
      .bundle = bundle,
      .alerts = alerts,
      .folders = folders,
      .keychain = keychainOverride ? *keychainOverride : keychain,
      .fileSystem = *fileSystem,
      .webViews = *webViews,
      .panelWindows = *panelWindows,
      .workspace = workspace,
      .pasteboard = *pasteboard,
      .fileDialogs = *fileDialogs,
      .launcherWindows = launcherWindows,
      .screens = screens,
      .soundClips = soundClips,
      .menus = *menus,
      .systemEvents = systemEventsOverride ? *systemEventsOverride : systemEvents,
      .notifications = *notifications,
      .makeSerialQueue = [this](const std::string& label) -> std::unique_ptr<SerialQueue> {
        // Only the storage queue gets a thread, and the flag is read when the queue is made.
        // settle does not wait for that thread, since the queue is not in its list.
        if (backgroundStoreWrites && label == kStorageQueueLabel)
          return std::make_unique<ThreadSerialQueue>(label, mainQueue);
        auto queue = std::make_unique<ManualSerialQueue>(label, mainQueue);
        // A bare pointer, as the caller owns the queue; it must still be alive whenever settle
        // runs.
        serialQueues.push_back(queue.get());
        return queue;
      },
      .authenticator = authenticatorOverride ? *authenticatorOverride : authenticator,
      .cardWindowViews = *cardWindowViews,
      .mediaDecoder = *mediaDecoder,
      .sheets = sheets,
      .http = *http,
      .appcast = *appcast,
      .exchangeRatesHttp = *exchangeRatesHttp,
      .makeUpdateController = makeUpdateController,
      .nativeCardsSurfaces = nativeCardsSurfaces,
      .textMeasurer = textMeasurer,
      .backgroundStoreWrites = backgroundStoreWrites,
  };
}

void FakePlatform::settle() {
  for (;;) {
    std::size_t ran = mainQueue.runAll();
    for (ManualSerialQueue* queue : serialQueues)
      ran += queue->runAll();
    // Only a round in which nothing ran ends the loop, because a serial task may post back to the
    // main queue after that had its turn. Such a task runs in round one, its answer in round two,
    // and round three finds nothing. Work that keeps posting itself again would never let this
    // return.
    if (ran == 0)
      return;
  }
}

// Call this before panels are made, since each takes the pointer at its creation. The vector must
// outlive the recording.
void FakePlatform::recordInto(std::vector<std::string>& events) {
  application.events = &events;
  bundle.events = &events;
  alerts.events = &events;
  keychain.events = &events;
  fakeWebViews.events = &events;
  fakePanels.events = &events;
  fakeFileDialogs.events = &events;
}

void expectInOrder(const std::vector<std::string>& events,
                   const std::vector<std::string>& expected) {
  auto at = events.begin();
  for (const std::string& step : expected) {
    at = std::find(at, events.end(), step);
    // A failure leaves only this function, so the calling test carries on.
    ASSERT_NE(at, events.end()) << "missing or out of order: " << step;
    // Steps past the match, so a step expected twice needs two events: "a", "a" fails against "a",
    // "b".
    ++at;
  }
}

} // namespace zindle::test
