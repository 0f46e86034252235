/*
 * Builds the desktop services as members of one object and lends them out as a bundle, mostly of
 * references, so this object must outlive whoever uses the bundle.
 */
#include "app/linux_platform.h"

#include "bridge/message_bridge.h"
#include "bridge/window_drag_strip.h"

namespace zindle {

// Members are built in the order the class declares them, not the order written here. The bundle,
// the folders, the application and the queues must stay declared above the members that take them.
LinuxPlatform::LinuxPlatform()
    : application_(bundle_.identifier().value_or("")),
      defaults_(folders_.configHome() / "zindle" / "defaults.conf"),
      alerts_(scheduler_, application_.gtkApplication()),
      webViews_(WebKitView::Texts{kBridgeRefusal, kControllerGoneText}),
      panelWindows_(application_.gtkApplication(), WindowDragStrip::kToolTip),
      authenticator_(mainQueue_, application_.gtkApplication()),
      sheets_(application_.gtkApplication()), menus_(application_.gtkApplication()),
      http_(SoupHttpClient::Options{.userAgent = "Zindle/" + bundle_.version()}),
      notifications_(bundle_.identifier().value_or("")),
      exchangeRatesHttp_(SoupHttpClient::Options{.userAgent = "Zindle/" + bundle_.version(),
                                                 .timeoutSeconds = 10,
                                                 .headers = {{"Accept", "application/json"}}}) {
  // The queue is declared after the application, so it can be handed over only now that both
  // exist.
  application_.setMainQueue(mainQueue_);
  application_.setQuitRequestObserver([this] { keychain_.cancelPendingCalls(); });
}

LinuxPlatform::~LinuxPlatform() {
  // The keychain is declared after the application and so destroyed before it; an observer left in
  // place would then point at a keychain that is gone.
  application_.setQuitRequestObserver(nullptr);
}

// The card window views must have been set by now, as their pointer is dereferenced below. The
// native card surfaces go in as a plain pointer, null if none were given.
Platform LinuxPlatform::platform() {
  return Platform{
      .application = application_,
      .mainQueue = mainQueue_,
      .scheduler = scheduler_,
      .clock = clock_,
      .defaults = defaults_,
      .bundle = bundle_,
      .alerts = alerts_,
      .folders = folders_,
      .keychain = keychain_,
      .fileSystem = FileSystem::system(),
      .webViews = webViews_,
      .panelWindows = panelWindows_,
      .workspace = workspace_,
      .pasteboard = pasteboard_,
      .fileDialogs = fileDialogs_,
      .launcherWindows = launcherWindows_,
      .screens = screens_,
      .soundClips = soundClips_,
      .menus = menus_,
      .systemEvents = systemEvents_,
      .notifications = notifications_,
      .makeSerialQueue =
          [this](const std::string& label) {
            // The caller owns the new queue, but it is built on this object's main queue.
            return std::make_unique<ThreadSerialQueue>(label, mainQueue_);
          },
      .authenticator = authenticator_,
      .cardWindowViews = *cardWindowViews_,
      .mediaDecoder = mediaDecoder_,
      .sheets = sheets_,
      .http = http_,
      .appcast = appcast_,
      .exchangeRatesHttp = exchangeRatesHttp_,
      .nativeCardsSurfaces = nativeCardsSurfaces_.get(),
      .textMeasurer = &textMeasurer_,
      .backgroundStoreWrites = true,
  };
}

} // namespace zindle
