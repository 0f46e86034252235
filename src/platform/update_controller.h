// UpdateController is the self-update machinery as the application's updater drives
// it: a session checks the feed, offers an update in its own dialog, downloads and
// verifies it, and installs it (or hands it over). Its delegate is asked and told at
// the points an updater needs: before a check, before a download, when an update
// was found, before relaunching (it may postpone), on abort, and around every
// dialog. The real one is update/update_engine.h; Platform may name another.
#pragma once

#include "base/failure.h"
#include "platform/appcast_parser.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zindle {

// An update the feed offers.
struct UpdateItem {
  std::string displayVersion; // zindle:shortVersionString
  std::string build;          // zindle:version
  std::optional<std::string> fileURL;
  std::string installationType;
  AppcastItem entry;
};

class UpdateControllerDelegate {
public:
  virtual ~UpdateControllerDelegate() = default;

  virtual std::string feedURL() = 0;
  // Nothing when a check may run now, else why not.
  virtual std::optional<Failure> mayPerformUpdateCheck() = 0;
  // Nothing when `item` may be downloaded and installed, else why not.
  virtual std::optional<Failure> mayProceedWithUpdate(const UpdateItem& item) = 0;
  virtual void didFindValidUpdate(const UpdateItem& item) = 0;
  // The update is ready to install and relaunch. True keeps `resume` for later;
  // installation waits until it is called. False installs at once.
  virtual bool shouldPostponeRelaunch(const UpdateItem& item, std::function<void()> resume) = 0;
  virtual void didAbortWithError(const Failure& error) = 0;
  // Around each dialog of the engine, and the session's end.
  virtual void willShowModalAlert() = 0;
  virtual void didShowModalAlert() = 0;
  virtual void willHandleShowingUpdate(bool handles) = 0;
  virtual void willFinishUpdateSession() = 0;
};

class UpdateController {
public:
  virtual ~UpdateController() = default;

  virtual void setAutomaticallyDownloadsUpdates(bool on) = 0;
  virtual void start() = 0;
  virtual bool automaticallyChecksForUpdates() const = 0;
  virtual void setAutomaticallyChecksForUpdates(bool on) = 0;
  // Started, and no session running.
  virtual bool canCheckForUpdates() const = 0;
  // A check the user asked for: its outcome is always shown.
  virtual void checkForUpdates() = 0;
  // The program to start once the application has quit, after an installation.
  virtual std::optional<std::filesystem::path> relaunchProgram() const = 0;
  // Ends a running session without a word: a download stops and leaves nothing
  // behind, and an update waiting for its relaunch is not installed.
  virtual void cancelUpdate() {}
};

using UpdateControllerFactory =
    std::function<std::unique_ptr<UpdateController>(UpdateControllerDelegate& delegate)>;

} // namespace zindle
