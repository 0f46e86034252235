// What the desktop application's tests share: a delegate that records what the
// application tells it, and a run of the application through which a scenario is
// stepped every 20 ms as its main loop turns, quit by a watchdog should it hang.
#pragma once

#include "platform/linux/desktop_application.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace zindle::test {

struct RecordingDelegate : ApplicationDelegate {
  void applicationDidBecomeActive() override { activations.push_back("active"); }
  void applicationDidResignActive() override { activations.push_back("inactive"); }
  void applicationDidFinishLaunching() override {
    ++launches;
    if (launched)
      launched();
  }
  TerminateReply applicationShouldTerminate() override {
    ++quitRequests;
    return reply;
  }
  bool applicationShouldHandleReopen() override {
    ++reopens;
    return true;
  }

  int launches = 0;
  int quitRequests = 0;
  int reopens = 0;
  TerminateReply reply = TerminateReply::later;
  std::function<void()> launched;
  std::vector<std::string> activations;
};

inline int runApplication(DesktopApplication& app) {
  char name[] = "zindle-test";
  char* argv[] = {name, nullptr};
  return app.run(1, argv);
}

// Runs `app`, calling `step` (when given) every 20 ms until it answers false; past
// `limit` the test fails with `overdue` and the application quits. Its exit status.
inline int runSteps(DesktopApplication& app, std::function<bool()> step, std::chrono::seconds limit,
                    const char* overdue) {
  struct Run {
    std::function<bool()> step;
    const char* overdue;
    GApplication* application;
    bool stepping = true;
    bool timedOut = false;
  } run{std::move(step), overdue, G_APPLICATION(app.gtkApplication())};
  const guint stepper = run.step ? g_timeout_add(
                                       20,
                                       [](gpointer data) -> gboolean {
                                         auto* run = static_cast<Run*>(data);
                                         run->stepping = run->step();
                                         return run->stepping;
                                       },
                                       &run)
                                 : 0;
  const guint watchdog = g_timeout_add_seconds(
      static_cast<guint>(limit.count()),
      [](gpointer data) -> gboolean {
        auto* run = static_cast<Run*>(data);
        ADD_FAILURE() << run->overdue;
        run->timedOut = true;
        g_application_quit(run->application);
        return G_SOURCE_REMOVE;
      },
      &run);
  const int status = runApplication(app);
  if (!run.timedOut)
    g_source_remove(watchdog);
  if (stepper != 0 && run.stepping)
    g_source_remove(stepper);
  return status;
}

} // namespace zindle::test
