// Platform is everything the application controller asks of the operating system,
// as one bundle of interfaces. The desktop build fills it with the Linux
// implementations (app/linux_platform.h); tests fill it with fakes.
// Every member must outlive the controller that receives the bundle.
#pragma once

#include "cardlist/native_cards_surface.h"
#include "platform/alerts.h"
#include "platform/appcast_parser.h"
#include "platform/application.h"
#include "platform/authenticator.h"
#include "platform/bundle.h"
#include "platform/clock.h"
#include "platform/file_dialogs.h"
#include "platform/file_system.h"
#include "platform/http_client.h"
#include "platform/keychain.h"
#include "platform/launcher_window.h"
#include "platform/main_queue.h"
#include "platform/media_decoder.h"
#include "platform/menus.h"
#include "platform/notification_presenter.h"
#include "platform/panel_window.h"
#include "platform/pasteboard.h"
#include "platform/scheduler.h"
#include "platform/screens.h"
#include "platform/serial_queue.h"
#include "platform/sheets.h"
#include "platform/sound_clip.h"
#include "platform/system_events.h"
#include "platform/text_measurer.h"
#include "platform/update_controller.h"
#include "platform/user_defaults.h"
#include "platform/user_folders.h"
#include "platform/web_view.h"
#include "platform/workspace.h"
#include "windows/card_window_view.h"

namespace zindle {

struct Platform {
  Application& application;
  MainQueue& mainQueue;
  Scheduler& scheduler;
  Clock& clock;
  UserDefaults& defaults;
  Bundle& bundle;
  Alerts& alerts;
  UserFolders& folders;
  Keychain& keychain;
  FileSystem& fileSystem;
  WebViews& webViews;
  PanelWindows& panelWindows;
  Workspace& workspace;
  Pasteboard& pasteboard;
  FileDialogs& fileDialogs;
  // The launcher button's window, the screens it is placed on, and interface sounds.
  LauncherWindows& launcherWindows;
  Screens& screens;
  SoundClips& soundClips;
  // Menus and their keys, the status item; sleep, wake, screen lock and session.
  Menus& menus;
  SystemEvents& systemEvents;
  // The desktop's notifications.
  NotificationPresenter& notifications;
  SerialQueueFactory makeSerialQueue;
  Authenticator& authenticator;
  // Card windows: their views, the decoders of their previews, and the sheets of
  // every window.
  CardWindowViews& cardWindowViews;
  MediaDecoder& mediaDecoder;
  Sheets& sheets;
  // HTTPS requests (the update feed and archives); the update feed's reader.
  HttpClient& http;
  AppcastParser& appcast;
  // HTTPS requests of the exchange rates (JSON only, ten seconds a wait at most).
  HttpClient& exchangeRatesHttp;
  // Makes the update controller in place of the real engine when set.
  UpdateControllerFactory makeUpdateController = nullptr;
  // The native card list's widget and the text metrics it is laid out with; without
  // them the panel has no native list.
  NativeCardsSurfaces* nativeCardsSurfaces = nullptr;
  const TextMeasurer* textMeasurer = nullptr;
  // Whether the store's writes run on the storage queue and land through the main
  // queue (storage/store_writes.h), rather than in place, as the tests mostly have
  // them.
  bool backgroundStoreWrites = false;
};

} // namespace zindle
