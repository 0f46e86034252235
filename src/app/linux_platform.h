// The Platform bundle of the desktop build: every interface with its Linux
// implementation, owned here for the life of the process. A quit request ends any
// keychain call in progress.
#pragma once

#include "app/platform.h"
#include "platform/linux/build_bundle.h"
#include "platform/linux/dbus_system_events.h"
#include "platform/linux/desktop_application.h"
#include "platform/linux/gdk_screens.h"
#include "platform/linux/gio_workspace.h"
#include "platform/linux/glib_main_queue.h"
#include "platform/linux/glib_scheduler.h"
#include "platform/linux/gmarkup_appcast_parser.h"
#include "platform/linux/gst_sound_clips.h"
#include "platform/linux/gtk_alerts.h"
#include "platform/linux/gtk_file_dialogs.h"
#include "platform/linux/gtk_launcher_window.h"
#include "platform/linux/gtk_menus.h"
#include "platform/linux/gtk_panel_window.h"
#include "platform/linux/gtk_pasteboard.h"
#include "platform/linux/gtk_sheets.h"
#include "platform/linux/key_file_defaults.h"
#include "platform/linux/libnotify_presenter.h"
#include "platform/linux/media_decoder_linux.h"
#include "platform/linux/pam_authenticator.h"
#include "platform/linux/pango_text_measurer.h"
#include "platform/linux/secret_keychain.h"
#include "platform/linux/soup_http_client.h"
#include "platform/linux/system_clock.h"
#include "platform/linux/webkit_web_view.h"
#include "platform/linux/xdg_user_folders.h"

#include <memory>

namespace zindle {

class LinuxPlatform {
public:
  LinuxPlatform();
  ~LinuxPlatform();
  LinuxPlatform(const LinuxPlatform&) = delete;
  LinuxPlatform& operator=(const LinuxPlatform&) = delete;

  DesktopApplication& application() { return application_; }
  // The card windows' views belong to the windows subsystem, which gives them here
  // before platform() is asked for.
  void setCardWindowViews(std::unique_ptr<CardWindowViews> views) {
    cardWindowViews_ = std::move(views);
  }
  // The native card list's widgets, likewise; they are measured with textMeasurer().
  void setNativeCardsSurfaces(std::unique_ptr<NativeCardsSurfaces> surfaces) {
    nativeCardsSurfaces_ = std::move(surfaces);
  }
  const PangoTextMeasurer& textMeasurer() const { return textMeasurer_; }
  Platform platform();

private:
  BuildBundle bundle_;
  XdgUserFolders folders_;
  DesktopApplication application_;
  GLibMainQueue mainQueue_;
  GLibScheduler scheduler_;
  SystemClock clock_;
  KeyFileDefaults defaults_;
  GtkAlerts alerts_;
  SecretKeychain keychain_;
  WebKitViews webViews_;
  GtkPanelWindows panelWindows_;
  GioWorkspace workspace_;
  GtkPasteboard pasteboard_;
  GtkFileDialogs fileDialogs_;
  GtkLauncherWindows launcherWindows_;
  GdkScreens screens_;
  GstSoundClips soundClips_;
  PamAuthenticator authenticator_;
  std::unique_ptr<CardWindowViews> cardWindowViews_;
  std::unique_ptr<NativeCardsSurfaces> nativeCardsSurfaces_;
  PangoTextMeasurer textMeasurer_;
  MediaDecoderLinux mediaDecoder_;
  GtkSheets sheets_;
  GtkMenus menus_;
  DBusSystemEvents systemEvents_;
  SoupHttpClient http_;
  GMarkupAppcastParser appcast_;
  LibnotifyPresenter notifications_;
  SoupHttpClient exchangeRatesHttp_;
};

} // namespace zindle
