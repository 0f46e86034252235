// The calendar's two walks over the stored items, with 1,000 and 10,000 of them:
// scheduleCalendar (the reminders to schedule and the scheduler's comparison with
// what it last asked for; on every state publication), once unchanged and once with
// one title changed, and checkDue's search for what has come due (every second).
#include "companions/reminders.h"

#include <benchmark/benchmark.h>

#include <string>

namespace zindle {
namespace {

constexpr double kNowMs = 1'700'000'000'000.0;

// A center that answers at once and only counts.
struct CountingCenter : NotificationSchedulingCenter {
  void authorize(std::function<void(bool)> completion) override { completion(true); }
  void pendingIdentifiers(std::function<void(std::vector<std::string>)> completion) override {
    completion({});
  }
  void remove(const std::vector<std::string>& identifiers) override {
    removed += identifiers.size();
  }
  void add(const std::string&, const std::string&, double, bool) override { ++added; }
  std::size_t removed = 0;
  std::size_t added = 0;
};

struct InlineQueue : MainQueue {
  void async(Work work) override { work(); }
};

// A third of the items passed within the day, a third ahead, a third with the
// reminder off; every tenth is marked "fired".
Json stateOf(int count) {
  Json items = Json::array();
  for (int i = 0; i < count; ++i) {
    const double due = i % 3 == 0 ? kNowMs - 1000.0 * i : kNowMs + 60'000.0 * (i + 1);
    Json item = {{"id", "event-" + std::to_string(i)},
                 {"title", "일정 " + std::to_string(i)},
                 {"due", due},
                 {"reminder", i % 3 == 2 ? -1 : 10}};
    if (i % 10 == 0)
      item["fired"] = true;
    items.push_back(std::move(item));
  }
  return {{"privateContent", {{"calendar", std::move(items)}}}};
}

void ScheduleCalendar(benchmark::State& state) {
  const Json document = stateOf(static_cast<int>(state.range(0)));
  CountingCenter center;
  InlineQueue queue;
  NotificationScheduling scheduling(center, queue, [] { return kNowMs / 1000; });
  scheduling.calendar(calendarReminders(document));
  for (auto _ : state)
    scheduling.calendar(calendarReminders(document));
  state.counters["added"] = static_cast<double>(center.added);
}

void ScheduleChangedCalendar(benchmark::State& state) {
  Json document = stateOf(static_cast<int>(state.range(0)));
  CountingCenter center;
  InlineQueue queue;
  NotificationScheduling scheduling(center, queue, [] { return kNowMs / 1000; });
  // The soonest reminder ahead changes its title each time, so the 60 are asked
  // for again.
  Json& soonest = document["privateContent"]["calendar"][1];
  std::size_t n = 0;
  for (auto _ : state) {
    soonest["title"] = n++ % 2 ? "치과" : "치과 예약";
    scheduling.calendar(calendarReminders(document));
  }
}

void CheckDue(benchmark::State& state) {
  const Json document = stateOf(static_cast<int>(state.range(0)));
  // The steady state: everything due was alerted already.
  std::set<std::string> alerted;
  for (const DueReminder& reminder : dueReminders(document, kNowMs, {}))
    alerted.insert(reminder.id);
  for (auto _ : state)
    benchmark::DoNotOptimize(dueReminders(document, kNowMs, alerted));
  state.counters["due"] = static_cast<double>(alerted.size());
}

BENCHMARK(ScheduleCalendar)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ScheduleChangedCalendar)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(CheckDue)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace zindle

BENCHMARK_MAIN();
