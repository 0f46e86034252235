// The main queue, the timers and the storage queue on a real GLib main loop, with a
// real modal GTK alert.
#include "platform/linux/glib_main_queue.h"
#include "platform/linux/glib_scheduler.h"
#include "platform/linux/gtk_alerts.h"
#include "platform/serial_queue.h"
#include "support/gui_loop.h"
#include "support/timer_ticks.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <thread>

namespace zindle::main_loop_test {
namespace {

using namespace std::chrono_literals;
using test::counter;
using test::spinFor;
using test::spinUntil;
using test::Ticks;

// Drives the GLib-backed main queue, the serial storage queue and the timers by turning the main
// loop, either step by step, until a condition holds, or inside a modal alert's own loop.
// Callbacks write into each test's locals by reference, so a test has to see its work finish, or
// drop it, before those locals go. Flags comparing thread ids are added up as integers, so a zero
// sum means no callback ran on the wrong side.
class MainLoopTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }
};

TEST_F(MainLoopTest, MainQueueRunsInOrderAndWorkQueuedWhileRunningWaitsForTheNextTurn) {
  GLibMainQueue queue;
  std::vector<std::string> ran;
  queue.async([&] {
    ran.push_back("A");
    // Queued while A is running, so it lands behind B, which the test queues before the loop turns
    // at all.
    queue.async([&] { ran.push_back("C"); });
  });
  queue.async([&] { ran.push_back("B"); });

  // One dispatch of the queue runs what was queued before it, and nothing else.
  while (ran.empty())
    g_main_context_iteration(nullptr, TRUE);
  // The loop above stops after the first turn that ran something. Finding B there too shows that
  // one dispatch takes the whole waiting batch, and C's absence shows that it does not go on to
  // work added meanwhile.
  EXPECT_EQ(ran, (std::vector<std::string>{"A", "B"}));
  ASSERT_TRUE(spinUntil([&] { return ran.size() == 3; }));
  EXPECT_EQ(ran.back(), "C");
}

TEST_F(MainLoopTest, WorkQueuedFromOtherThreadsRunsOnTheMainThreadInEachThreadsOrder) {
  GLibMainQueue queue;
  const auto mainThread = std::this_thread::get_id();
  constexpr int kThreads = 4, kEach = 100;
  // One list per producer, sized before any thread starts. Only the queued callbacks touch the
  // lists, so they need no lock as long as those callbacks stay on the main thread.
  std::vector<std::vector<int>> seen(kThreads);
  int offMain = 0, total = 0;

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i)
        queue.async([&, t, i] {
          seen[t].push_back(i);
          offMain += std::this_thread::get_id() != mainThread;
          ++total;
        });
    });
  }
  // Joining first ends every use of the captured locals by the producers. The 4 * 100 = 400
  // callbacks are then all queued, and the loop has only to run them.
  for (auto& thread : threads)
    thread.join();
  ASSERT_TRUE(spinUntil([&] { return total == kThreads * kEach; }));

  EXPECT_EQ(offMain, 0);
  for (const auto& each : seen) {
    ASSERT_EQ(each.size(), static_cast<std::size_t>(kEach));
    // Order is checked within each producer only; how the four interleave is left open.
    EXPECT_TRUE(std::is_sorted(each.begin(), each.end()));
  }
}

TEST_F(MainLoopTest, StorageQueueResultsReturnOnTheMainThreadInOrder) {
  GLibMainQueue main;
  // Declared after main and so destroyed before it, while the queue that receives its results
  // still exists.
  ThreadSerialQueue io("local.tindlebox.storage", main);
  const auto mainThread = std::this_thread::get_id();
  std::vector<int> results;
  int offMain = 0, workOnMain = 0;

  for (int i = 0; i < 100; ++i) {
    io.asyncThen(
        [&, i] {
          workOnMain += std::this_thread::get_id() == mainThread; // only the worker writes
          return i;
        },
        [&](Result<int> result) {
          offMain += std::this_thread::get_id() != mainThread;
          results.push_back(result.value());
        });
  }
  ASSERT_TRUE(spinUntil([&] { return results.size() == 100; }));
  // workOnMain is a plain int written on the worker, so the queue is drained before the test reads
  // it.
  io.drain();

  EXPECT_EQ(workOnMain, 0);
  EXPECT_EQ(offMain, 0);
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(results[i], i);
}

GtkMessageDialog* shownMessageDialog() {
  GList* toplevels = gtk_window_list_toplevels();
  GtkMessageDialog* found = nullptr;
  for (GList* it = toplevels; it; it = it->next) {
    if (GTK_IS_MESSAGE_DIALOG(it->data) && gtk_widget_get_visible(GTK_WIDGET(it->data)))
      found = GTK_MESSAGE_DIALOG(it->data);
  }
  // Frees the list nodes only: the windows in it are borrowed, and so is the returned dialog,
  // which is null when no message dialog is visible.
  g_list_free(toplevels);
  return found;
}

std::string stringProperty(gpointer object, const char* name) {
  // g_object_get hands back a newly allocated copy of a string property, which must be freed here.
  // An unset property reads as an empty string.
  gchar* value = nullptr;
  g_object_get(object, name, &value, nullptr);
  std::string text = value ? value : "";
  g_free(value);
  return text;
}

TEST_F(MainLoopTest, DefaultModeTimersWaitWhileAModalAlertRunsCommonModeTimersDoNot) {
  GLibMainQueue queue;
  GLibScheduler scheduler;
  GtkAlerts alerts(scheduler, nullptr);

  Ticks repeating, once, withdrawn, common;
  // The handles are kept in locals because resetting one ends its timer, which is how w is
  // withdrawn below.
  auto r =
      scheduler.scheduleTimer(30ms, true, TimerMode::defaultMode, counter(repeating, scheduler));
  auto o = scheduler.scheduleTimer(100ms, false, TimerMode::defaultMode, counter(once, scheduler));
  auto w =
      scheduler.scheduleTimer(50ms, false, TimerMode::defaultMode, counter(withdrawn, scheduler));
  auto c = scheduler.scheduleTimer(30ms, true, TimerMode::common, counter(common, scheduler));

  std::string title, message, informative;
  int queuedDuringModal = 0;
  // Inside the alert's own loop: withdraw one held-back timer, read the alert, and
  // close it through the main queue, which must keep running under the modal.
  // Closes once the common-mode timer has ticked under the modal a few times and the
  // held-back timers have been due for a while, however slow the machine is.
  bool closing = false;
  auto closer = scheduler.scheduleTimer(20ms, true, TimerMode::common, [&] {
    // The third common tick comes about 90 ms in, past the 50 ms at which withdrawn fell due, so
    // the reset hits a timer that is overdue and held back. The closing flag matters because this
    // timer repeats and may tick again before the queued response runs.
    if (closing || common.duringModal < 3 || !scheduler.modalRunning())
      return;
    closing = true;
    w.reset();
    GtkMessageDialog* dialog = shownMessageDialog();
    ASSERT_NE(dialog, nullptr);
    title = gtk_window_get_title(GTK_WINDOW(dialog));
    message = stringProperty(dialog, "text");
    informative = stringProperty(dialog, "secondary-text");
    // The dialog pointer is captured by value, since this local is gone by the time the queued job
    // runs.
    queue.async([&, dialog] {
      queuedDuringModal += scheduler.modalRunning();
      gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    });
  });

  // Blocks until the dialog gets its response, so all timers, the closer included, have to be
  // scheduled before this call.
  alerts.showModal("Zindle", "저장 키를 읽을 수 없어요.");

  EXPECT_EQ(title, "Zindle");
  // The first argument shows up twice, as the window title and as the primary text; the second
  // becomes the secondary text.
  EXPECT_EQ(message, "Zindle");
  EXPECT_EQ(informative, "저장 키를 읽을 수 없어요.");
  EXPECT_EQ(queuedDuringModal, 1);
  EXPECT_FALSE(scheduler.modalRunning());
  EXPECT_EQ(repeating.count, 0);
  EXPECT_EQ(once.count, 0);
  EXPECT_GE(common.duringModal, 3);

  // After the modal: each held-back timer fires, the one-shot exactly once.
  ASSERT_TRUE(spinUntil([&] { return repeating.count >= 2 && once.count == 1; }));
  // Longer than the one-shot's 100 ms delay, so a second firing would have time to show up.
  spinFor(150ms);
  EXPECT_EQ(once.count, 1);
  EXPECT_FALSE(o->isValid());
  EXPECT_EQ(withdrawn.count, 0);
  EXPECT_EQ(repeating.duringModal + once.duringModal, 0);
}

TEST_F(MainLoopTest, ATimerMayEndItselfFromItsAction) {
  GLibScheduler scheduler;
  int fired = 0;
  std::unique_ptr<Timer> timer;
  // The action resets the very variable being assigned here. That works because it first runs when
  // the loop turns, after the assignment.
  timer = scheduler.scheduleTimer(10ms, true, TimerMode::common, [&] {
    ++fired;
    timer.reset();
  });
  int dropped = 0;
  scheduler.scheduleTimer(10ms, true, TimerMode::common, [&] { ++dropped; }).reset();

  // Room for about ten 10 ms periods, so a count of one shows the reset stopped the repeats, and
  // zero shows the dropped timer never started ticking.
  spinFor(100ms);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(dropped, 0);
}

} // namespace
} // namespace zindle::main_loop_test
