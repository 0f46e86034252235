// Turning the GLib main loop from a desktop test until something holds.
#pragma once

#include <glib.h>

#include <chrono>
#include <thread>

namespace zindle::test {

// Turns the main loop until `done` holds; false when `limit` passes first.
template <typename Predicate>
bool spinUntil(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    if (!g_main_context_iteration(nullptr, FALSE))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

inline void spinFor(std::chrono::milliseconds span) {
  const auto end = std::chrono::steady_clock::now() + span;
  spinUntil([&] { return std::chrono::steady_clock::now() >= end; }, span * 2);
}

} // namespace zindle::test
