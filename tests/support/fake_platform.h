// The Platform bundle over fakes, with a throwaway data folder and the test fixture
// resources (a front end page that keeps the page's side of the contract). A test
// changes the fakes it cares about (or points `fileSystem` at a faulty one,
// `webViews` or `pasteboard` at real ones) and builds the controller from platform(). Fakes given
// `events` append what they were asked, so a test can check the order of calls
// across them.
#pragma once

#include "app/platform.h"
#include "support/fake_application.h"
#include "support/fake_authenticator.h"
#include "support/fake_bundle.h"
#include "support/fake_card_window_view.h"
#include "support/fake_clock.h"
#include "support/fake_file_dialogs.h"
#include "support/fake_http_client.h"
#include "support/fake_keychain.h"
#include "support/fake_launcher_window.h"
#include "support/fake_media_decoder.h"
#include "support/fake_menus.h"
#include "support/fake_native_cards_surface.h"
#include "support/fake_notification_presenter.h"
#include "support/fake_panel_window.h"
#include "support/fake_pasteboard.h"
#include "support/fake_sheets.h"
#include "support/fake_sound_clips.h"
#include "support/fake_system_events.h"
#include "support/fake_web_view.h"
#include "support/fixed_text_measurer.h"
#include "support/in_memory_defaults.h"
#include "support/manual_main_queue.h"
#include "support/manual_scheduler.h"
#include "support/manual_serial_queue.h"
#include "support/recording_alerts.h"
#include "support/recording_workspace.h"
#include "support/temp_dir.h"

#include <string>
#include <vector>

namespace zindle::test {

class FakeUserFolders : public UserFolders {
public:
  ~FakeUserFolders() override;
  std::filesystem::path dataHome() const override { return data; }
  std::filesystem::path cacheHome() const override { return cache; }
  std::filesystem::path downloads() const override { return downloadFolder; }
  std::filesystem::path documents() const override { return documentsFolder; }
  std::filesystem::path home() const override { return homeFolder; }
  std::filesystem::path data;
  std::filesystem::path cache;
  std::filesystem::path downloadFolder;
  std::filesystem::path documentsFolder;
  std::filesystem::path homeFolder;
};

// A feed reader that answers what the test set.
class FakeAppcastParser : public AppcastParser {
public:
  ~FakeAppcastParser() override;
  std::optional<std::vector<AppcastItem>> parse(std::string_view) const override { return items; }
  std::optional<std::vector<AppcastItem>> items = std::vector<AppcastItem>{};
};

class RecordingKeychain : public FakeKeychain {
public:
  ~RecordingKeychain() override;
  KeychainRead copyItem(const std::string& service, const std::string& account) override {
    if (events)
      events->push_back("keychain.copyItem " + service);
    return FakeKeychain::copyItem(service, account);
  }
  int addItem(const std::string& service, const std::string& account,
              const SecretBytes& secret) override {
    if (events)
      events->push_back("keychain.addItem " + service);
    return FakeKeychain::addItem(service, account, secret);
  }
  std::vector<std::string>* events = nullptr;
};

// The resources folder of the test fixtures, and the file URL of its front end page.
std::filesystem::path fixtureResources();
// The application's own resources, with the real front end.
std::filesystem::path appResources();
std::string fixturePageUrl();

struct FakePlatform {
  FakePlatform();
  ~FakePlatform();

  Platform platform();
  // The web view the controller made, or null.
  FakeWebView* web() const;
  // The panel the controller made, or null.
  FakePanelWindow* panel() const;
  // The launcher window the controller made, or null.
  FakeLauncherWindow* launcher() const;
  // Points every fake that records at `events`.
  void recordInto(std::vector<std::string>& events);
  // Runs the main queue and the controller's queues until none has work left.
  void settle();

  TempDir home;
  FakeApplication application;
  ManualMainQueue mainQueue;
  FakeClock clock;
  ManualScheduler scheduler{clock};
  InMemoryDefaults defaults;
  FakeBundle bundle;
  RecordingAlerts alerts;
  FakeUserFolders folders;
  RecordingKeychain keychain;
  FileSystem* fileSystem = &FileSystem::system();
  FakeWebViews fakeWebViews{mainQueue};
  WebViews* webViews = &fakeWebViews;
  FakePanelWindows fakePanels;
  PanelWindows* panelWindows = &fakePanels;
  RecordingWorkspace workspace;
  FakeAuthenticator authenticator;
  // Real ones in their place, for the desktop tests.
  Keychain* keychainOverride = nullptr;
  Authenticator* authenticatorOverride = nullptr;
  Scheduler* schedulerOverride = nullptr;
  FakePasteboard fakePasteboard;
  Pasteboard* pasteboard = &fakePasteboard;
  FakeFileDialogs fakeFileDialogs;
  FileDialogs* fileDialogs = &fakeFileDialogs;
  FakeScreens screens;
  FakeLauncherWindows launcherWindows{screens};
  FakeSoundClips soundClips;
  FakeMenus fakeMenus;
  Menus* menus = &fakeMenus;
  FakeSystemEvents systemEvents;
  SystemEvents* systemEventsOverride = nullptr; // the real one, for a desktop test
  FakeCardWindowViews fakeCardWindowViews;
  CardWindowViews* cardWindowViews = &fakeCardWindowViews;
  FakeMediaDecoder fakeMediaDecoder;
  MediaDecoder* mediaDecoder = &fakeMediaDecoder;
  FakeSheets sheets;
  FakeHttpClient fakeHttp;
  HttpClient* http = &fakeHttp;
  FakeAppcastParser fakeAppcast;
  AppcastParser* appcast = &fakeAppcast;
  UpdateControllerFactory makeUpdateController;
  // The exchange rates' requests, apart from the updates'.
  FakeHttpClient fakeExchangeRatesHttp;
  HttpClient* exchangeRatesHttp = &fakeExchangeRatesHttp;
  FakeNotificationPresenter fakeNotifications{mainQueue};
  NotificationPresenter* notifications = &fakeNotifications;
  // The native card list; a desktop test may put the GTK one in its place.
  FakeNativeCardsSurfaces fakeNativeCardsSurfaces;
  NativeCardsSurfaces* nativeCardsSurfaces = &fakeNativeCardsSurfaces;
  FixedTextMeasurer fixedTextMeasurer;
  const TextMeasurer* textMeasurer = &fixedTextMeasurer;
  // The queues the controller made, in order.
  std::vector<ManualSerialQueue*> serialQueues;
  // The store's writes as the application makes them: on a storage queue of its own
  // thread (not among `serialQueues`), landing through `mainQueue`, which the test
  // turns.
  bool backgroundStoreWrites = false;
};

// Expects every step of `expected` among the recorded `events`, in that order, with
// anything else between them.
void expectInOrder(const std::vector<std::string>& events,
                   const std::vector<std::string>& expected);

} // namespace zindle::test
