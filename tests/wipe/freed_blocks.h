// What the wipe tests look for: a marker text standing for revealed content, and the
// blocks given back to the heap with it still in them.
//
// Under AddressSanitizer the allocator's hooks see every block of the process: each
// is cleared as it is handed out, so that a search never finds what an earlier owner
// left in it, and searched for the marker as it is freed, whether through delete,
// free or g_free. A binary that includes this hooks the whole heap, so it runs on its
// own. Without the sanitizer nothing is hooked here (heapWatched() says so).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include <cstdlib>
#include <dlfcn.h>
#include <execinfo.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                  std::size_t),
                                              void (*free_hook)(const volatile void*));
std::size_t __sanitizer_get_allocated_size(const volatile void* block);
}
#endif

// The program's own code: everything of ours is linked into it.
extern "C" char __executable_start[];
extern "C" char etext[];

namespace zindle::test::wipe {

inline constexpr std::string_view kMarker = "REVEALED-9c41e7-MARKER";

inline std::string markedText(std::size_t size) {
  std::string text;
  while (text.size() < size)
    text.append(kMarker).append(" ");
  return text;
}

inline std::atomic<bool> counting{false};
inline std::atomic<int> markedBlocks{0};
// Decides whether a marked block freed through the heap counts; every one without it.
inline bool (*freedByUs)() = nullptr;
// Set around a free the binary has searched already.
inline thread_local bool searched = false;

// The marker as UTF-16 text holds it, as ICU's strings do.
inline const std::string kWideMarker = [] {
  std::string wide;
  for (const char c : kMarker)
    wide.append({c, '\0'});
  return wide;
}();

inline bool holdsMarker(const volatile void* block, std::size_t size) {
  const void* bytes = const_cast<const void*>(block);
  return bytes && (memmem(bytes, size, kMarker.data(), kMarker.size()) ||
                   memmem(bytes, size, kWideMarker.data(), kWideMarker.size()));
}

// Whether the code that freed the block now being freed is ours rather than a
// library's beyond reach (GTK, its text layout, Pango, cairo, the accessibility
// bridge, WebKit): the first frame past the allocator and the generic layers the
// code goes through (the C and C++ runtimes, GLib, ICU) that is in the program or in
// one of those libraries decides.
inline bool freedByTheProgram() {
  static constexpr std::string_view kBeyondReach[] = {
      "libgtk-3",  "libgdk-3",          "libpango",      "libatk",      "libatspi",
      "libcairo",  "libharfbuzz",       "libfontconfig", "libfreetype", "libpoppler",
      "libwebkit", "libjavascriptcore", "libdbus",       "libepoxy",    "libgdk_pixbuf"};
  void* frames[96];
  const int count = backtrace(frames, 96);
  const auto objectOf = [](void* frame) -> std::string_view {
    Dl_info info{};
    return dladdr(frame, &info) && info.dli_fname ? info.dli_fname : "";
  };
  const auto inAllocator = [&](void* frame) {
    return objectOf(frame).find("libasan") != std::string_view::npos;
  };
  const auto inProgram = [](void* frame) {
    const auto* address = static_cast<const char*>(frame);
    return address >= __executable_start && address < etext;
  };
  // The sanitizer's backtrace(), this hook, then the allocator that called it.
  int i = 0;
  while (i < count && inAllocator(frames[i]))
    ++i;
  while (i < count && inProgram(frames[i]))
    ++i;
  while (i < count && inAllocator(frames[i]))
    ++i;
  for (; i < count; ++i) {
    if (inProgram(frames[i])) {
      // ZINDLE_WIPE_TRACE=1 shows where each such block was freed.
      if (getenv("ZINDLE_WIPE_TRACE")) {
        static constexpr char kRule[] = "---- a marked block freed by the program:\n";
        (void)!write(2, kRule, sizeof kRule - 1);
        backtrace_symbols_fd(frames, count, 2);
      }
      return true;
    }
    const std::string_view object = objectOf(frames[i]);
    for (const std::string_view library : kBeyondReach)
      if (object.find(library) != std::string_view::npos)
        return false;
  }
  return false;
}

#if defined(__SANITIZE_ADDRESS__)
inline void heapAllocated(const volatile void* block, std::size_t size) {
  if (block && size)
    std::memset(const_cast<void*>(block), 0, size);
}

inline void heapFreed(const volatile void* block) {
  if (searched || !counting.load(std::memory_order_relaxed))
    return;
  searched = true; // what the search below frees is not searched again
  if (holdsMarker(block, __sanitizer_get_allocated_size(block)) && (!freedByUs || freedByUs()))
    markedBlocks.fetch_add(1, std::memory_order_relaxed);
  searched = false;
}
#endif

// Hooks the heap once; whether every block freed in the process is searched.
inline bool heapWatched() {
#if defined(__SANITIZE_ADDRESS__)
  static const bool installed = [] {
    // The unwinder loads what it needs on its first use, which must not be inside a hook.
    void* frame[1];
    backtrace(frame, 1);
    return __sanitizer_install_malloc_and_free_hooks(heapAllocated, heapFreed) != 0;
  }();
  return installed;
#else
  return false;
#endif
}

// The marked blocks freed while `action` runs.
template <typename Action> int markedBlocksFreedBy(Action action) {
  markedBlocks = 0;
  counting = true;
  action();
  counting = false;
  return markedBlocks.load();
}

} // namespace zindle::test::wipe
