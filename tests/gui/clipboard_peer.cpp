// A second X client for the clipboard and focus tests.
//   clipboard_peer read
//       prints one JSON line with what the CLIPBOARD offers: {"targets": [...],
//       "text": TEXT|null, "hint": TEXT|null (x-kde-passwordManagerHint),
//       "concealed": N|null, "transient": N|null (the markers' lengths)}
//   clipboard_peer own TEXT [TARGET=VALUE]...
//       takes the CLIPBOARD with TEXT in GTK's text targets (none when TEXT is "-")
//       and each further TARGET holding the bytes VALUE, prints "owned" and serves
//       it until its standard input closes.
//   clipboard_peer window
//       shows a window of another application, takes the input focus, prints
//       "focused" once it has it and stays until its standard input closes.
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include <glib-unix.h>

#include <iostream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Acts as a separate X client in one of three modes, so that a test can see clipboard and focus
// from outside its own process. Reading asks the current owner for its targets and contents,
// prints them once as JSON and returns. Owning and showing a window both print a word when they
// are in effect, then stay in the GTK main loop until inputClosed sees standard input end. While
// owning, GTK calls provide for the requested contents, with the Offer as the state the two share.
nlohmann::json contentsOf(GtkClipboard* board, const char* target, bool asText) {
  GtkSelectionData* data = gtk_clipboard_wait_for_contents(board, gdk_atom_intern(target, FALSE));
  if (!data)
    return nullptr;
  const int length = gtk_selection_data_get_length(data);
  nlohmann::json value = nullptr;
  // A negative length means the owner delivered nothing and stays null, while zero is a real
  // answer: "" as text, 0 as a length.
  if (length >= 0)
    value = asText ? nlohmann::json(std::string(
                         reinterpret_cast<const char*>(gtk_selection_data_get_data(data)),
                         static_cast<std::size_t>(length)))
                   : nlohmann::json(length);
  gtk_selection_data_free(data);
  return value;
}

int read(GtkClipboard* board) {
  nlohmann::json out;
  // Set up front so that a clipboard without targets prints [] rather than null.
  out["targets"] = nlohmann::json::array();
  GdkAtom* targets = nullptr;
  int count = 0;
  if (gtk_clipboard_wait_for_targets(board, &targets, &count)) {
    for (int i = 0; i < count; ++i) {
      gchar* name = gdk_atom_name(targets[i]);
      out["targets"].push_back(name);
      g_free(name);
    }
    g_free(targets);
  }
  gchar* text = gtk_clipboard_wait_for_text(board);
  out["text"] = text ? nlohmann::json(text) : nlohmann::json(nullptr);
  g_free(text);
  out["hint"] = contentsOf(board, "x-kde-passwordManagerHint", true);
  out["concealed"] = contentsOf(board, "org.nspasteboard.ConcealedType", false);
  out["transient"] = contentsOf(board, "org.nspasteboard.TransientType", false);
  std::cout << out.dump() << std::endl;
  return 0;
}

gboolean inputClosed(gint fd, GIOCondition, gpointer) {
  char buffer[64];
  // The :: picks the POSIX call over this namespace's read(GtkClipboard*). Incoming bytes are
  // discarded; 0 at end of input, or -1 on an error, ends the main loop.
  if (::read(fd, buffer, sizeof buffer) > 0)
    return G_SOURCE_CONTINUE;
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

struct Offer {
  std::string text;
  bool hasText = false;
  std::vector<std::pair<std::string, std::string>> targets;
};

void provide(GtkClipboard*, GtkSelectionData* data, guint info, gpointer self) {
  const auto* offer = static_cast<const Offer*>(self);
  // Info 0 stands for all the text targets; further targets count from 1, hence the - 1 below.
  // With A=1 B=2, a request for B arrives as info 2 and reads targets[1].
  if (info == 0) {
    gtk_selection_data_set_text(data, offer->text.c_str(), static_cast<gint>(offer->text.size()));
    return;
  }
  const std::string& value = offer->targets[info - 1].second;
  // Format 8 makes the units bytes, so the length is the plain byte count, embedded zeros
  // included.
  gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                         reinterpret_cast<const guchar*>(value.data()),
                         static_cast<gint>(value.size()));
}

// GTK keeps only a pointer to the offer, so it must outlive the main loop here; the caller's local
// does, as this call blocks.
int own(GtkClipboard* board, const Offer& offer) {
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  if (offer.hasText)
    gtk_target_list_add_text_targets(list, 0);
  for (std::size_t i = 0; i < offer.targets.size(); ++i)
    gtk_target_list_add(list, gdk_atom_intern(offer.targets[i].first.c_str(), FALSE), 0,
                        static_cast<guint>(i + 1));
  int count = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
  gtk_target_list_unref(list);
  gtk_clipboard_set_with_data(board, targets, static_cast<guint>(count), &provide, nullptr,
                              const_cast<Offer*>(&offer));
  gtk_target_table_free(targets, count);
  // Has the X server process the ownership request before "owned" is printed, so that whoever
  // waits for that line finds the clipboard taken.
  gdk_display_sync(gdk_display_get_default());
  std::cout << "owned" << std::endl;
  // A closed pipe may report only a hang-up with nothing to read, so both conditions are watched.
  g_unix_fd_add(STDIN_FILENO, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), &inputClosed, nullptr);
  gtk_main();
  return 0;
}

int window() {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "peer");
  // The property changes on losing focus too, hence the check; each regained focus prints the line
  // again.
  g_signal_connect(window, "notify::is-active", G_CALLBACK(+[](GtkWindow* window, GParamSpec*) {
                     if (gtk_window_is_active(window))
                       std::cout << "focused" << std::endl;
                   }),
                   nullptr);
  gtk_widget_show(window);
  gtk_window_present(GTK_WINDOW(window));
  g_unix_fd_add(STDIN_FILENO, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), &inputClosed, nullptr);
  gtk_main();
  gtk_widget_destroy(window);
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::cerr << "clipboard_peer: no display\n";
    return 2;
  }
  GtkClipboard* board = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "read" && argc == 2)
    return read(board);
  if (mode == "window" && argc == 2)
    return window();
  if (mode == "own" && argc >= 3) {
    Offer offer;
    // An empty TEXT still offers text, an empty one; only "-" leaves the text targets out.
    offer.hasText = std::string(argv[2]) != "-";
    if (offer.hasText)
      offer.text = argv[2];
    for (int i = 3; i < argc; ++i) {
      const std::string target = argv[i];
      // Splits at the first equals sign: "a=b=c" gives target "a" with value "b=c", and "a=" an
      // empty value.
      const auto equals = target.find('=');
      if (equals == std::string::npos)
        return 2;
      offer.targets.emplace_back(target.substr(0, equals), target.substr(equals + 1));
    }
    return own(board, offer);
  }
  std::cerr << "usage: clipboard_peer read | own TEXT|- [TARGET=VALUE]... | window\n";
  return 2;
}
