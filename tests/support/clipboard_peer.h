// A second X client on the CLIPBOARD for the desktop tests: gui/clipboard_peer.cpp,
// run as a process of its own (its path is ZINDLE_CLIPBOARD_PEER, which the test's
// target defines). peerRead asks it what the clipboard offers while this process
// keeps turning its main loop to answer; a ForeignOwner holds a copy of its own
// until it goes, which ends the process.
#pragma once

#include "base/json.h"
#include "platform/linux/glib_ptr.h"
#include "support/gui_loop.h"

#include <gio/gio.h>

#include <string>
#include <vector>

namespace zindle::test {

// {"targets", "text", "hint", "concealed", "transient"} as the peer read them, or
// null when it did not answer.
inline Json peerRead() {
  const char* argv[] = {ZINDLE_CLIPBOARD_PEER, "read", nullptr};
  GErrorOut error;
  GObjectPtr<GSubprocess> peer(
      g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_STDOUT_PIPE, error.receive()));
  if (!peer)
    return nullptr;
  struct Result {
    bool done = false;
    GCharPtr out;
  } result;
  g_subprocess_communicate_utf8_async(
      peer.get(), nullptr, nullptr,
      [](GObject* source, GAsyncResult* async, gpointer data) {
        auto* r = static_cast<Result*>(data);
        gchar* out = nullptr;
        g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), async, &out, nullptr, nullptr);
        r->out.reset(out);
        r->done = true;
      },
      &result);
  if (!spinUntil([&] { return result.done; }) || !result.out)
    return nullptr;
  return parseJson(result.out.get());
}

// Owns the CLIPBOARD with `text` in the text targets (none for "-") and each of
// `targets` ("NAME=VALUE") until destroyed.
class ForeignOwner {
public:
  explicit ForeignOwner(const std::string& text, const std::vector<std::string>& targets = {}) {
    std::vector<const char*> argv = {ZINDLE_CLIPBOARD_PEER, "own", text.c_str()};
    for (const std::string& target : targets)
      argv.push_back(target.c_str());
    argv.push_back(nullptr);
    GErrorOut error;
    peer_.reset(g_subprocess_newv(argv.data(),
                                  static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE |
                                                                G_SUBPROCESS_FLAGS_STDOUT_PIPE),
                                  error.receive()));
    if (!peer_)
      return;
    // Taking the clipboard needs nothing of us, so the line can be waited for.
    GObjectPtr<GDataInputStream> lines(
        g_data_input_stream_new(g_subprocess_get_stdout_pipe(peer_.get())));
    GCharPtr line(g_data_input_stream_read_line(lines.get(), nullptr, nullptr, nullptr));
    owned_ = line && std::string(line.get()) == "owned";
  }
  ~ForeignOwner() {
    if (!peer_)
      return;
    g_output_stream_close(g_subprocess_get_stdin_pipe(peer_.get()), nullptr, nullptr);
    g_subprocess_wait(peer_.get(), nullptr, nullptr);
  }
  ForeignOwner(const ForeignOwner&) = delete;
  ForeignOwner& operator=(const ForeignOwner&) = delete;

  bool owned() const { return owned_; }

private:
  GObjectPtr<GSubprocess> peer_;
  bool owned_ = false;
};

} // namespace zindle::test
