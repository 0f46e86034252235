// An update controller that does nothing by itself: it records what the updater
// asked of it, and a test plays the engine's part through its delegate.
#pragma once

#include "platform/update_controller.h"

#include <vector>

namespace zindle::test {

class FakeUpdateController : public UpdateController {
public:
  explicit FakeUpdateController(UpdateControllerDelegate& delegate) : delegate(delegate) {}
  ~FakeUpdateController() override;

  void setAutomaticallyDownloadsUpdates(bool on) override { automaticDownloads = on; }
  void start() override { ++starts; }
  bool automaticallyChecksForUpdates() const override { return automaticChecks; }
  void setAutomaticallyChecksForUpdates(bool on) override { automaticChecks = on; }
  bool canCheckForUpdates() const override { return starts > 0 && !sessionRunning; }
  void checkForUpdates() override {
    ++checks;
    sessionRunning = true;
  }
  std::optional<std::filesystem::path> relaunchProgram() const override { return relaunch; }

  // The engine's side: a session that found `item`, and its end.
  UpdateItem item() const {
    UpdateItem found;
    found.displayVersion = "2.0";
    found.build = "200";
    found.fileURL = "https://updates.example/downloads/zindle/Zindle-2.0-notarized.zip";
    found.installationType = "application";
    return found;
  }
  void finishSession() {
    sessionRunning = false;
    delegate.willFinishUpdateSession();
  }

  UpdateControllerDelegate& delegate;
  bool automaticDownloads = true;
  bool automaticChecks = false;
  bool sessionRunning = false;
  int starts = 0;
  int checks = 0;
  std::optional<std::filesystem::path> relaunch;
};

} // namespace zindle::test
