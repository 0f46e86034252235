#include "platform/linux/gtk_pasteboard.h"

#include "base/secret_bytes.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace zindle {
namespace {

constexpr const char* kPasteboardKey = "zindle-pasteboard";
constexpr const char* kPasswordHintTarget = "x-kde-passwordManagerHint";
constexpr const char* kConcealedTarget = "org.nspasteboard.ConcealedType";
constexpr const char* kTransientTarget = "org.nspasteboard.TransientType";
constexpr char kPasswordHint[] = "secret";
// Targets of the selection protocol itself, not of the content.
constexpr std::array<std::string_view, 4> kProtocolTargets = {"TARGETS", "TIMESTAMP", "MULTIPLE",
                                                              "SAVE_TARGETS"};

enum TargetInfo : guint { textInfo, passwordHintInfo, markerInfo };

GtkPasteboard* pasteboardOf(gpointer owner) {
  return static_cast<GtkPasteboard*>(g_object_get_data(G_OBJECT(owner), kPasteboardKey));
}

} // namespace

struct GtkPasteboard::Read {
  GtkPasteboard* board; // null once the pasteboard is gone
  PasteboardContents contents;
  std::function<bool(const std::vector<std::string>&)> wantsText;
  std::function<void(PasteboardContents)> done;
  bool hasText = false;

  // True (and the read deleted) when nobody waits for it any more.
  bool abandoned() {
    if (board)
      return false;
    delete this;
    return true;
  }

  static void gotTargets(GtkClipboard* clipboard, GdkAtom* atoms, gint count, gpointer data) {
    auto* read = static_cast<Read*>(data);
    if (read->abandoned())
      return;
    bool hinted = false;
    for (gint i = 0; atoms && i < count; ++i) {
      GCharPtr name(gdk_atom_name(atoms[i]));
      const std::string_view target = name.get();
      if (std::ranges::find(kProtocolTargets, target) != kProtocolTargets.end())
        continue;
      hinted = hinted || target == kPasswordHintTarget;
      read->contents.types.emplace_back(target);
    }
    read->hasText = atoms && count > 0 && gtk_targets_include_text(atoms, count);
    if (!hinted)
      return read->askText(clipboard);
    gtk_clipboard_request_contents(clipboard, gdk_atom_intern_static_string(kPasswordHintTarget),
                                   &Read::gotHint, read);
  }

  static void gotHint(GtkClipboard* clipboard, GtkSelectionData* data, gpointer self) {
    auto* read = static_cast<Read*>(self);
    if (read->abandoned())
      return;
    const gint length = data ? gtk_selection_data_get_length(data) : -1;
    const std::string_view hint =
        length > 0
            ? std::string_view(reinterpret_cast<const char*>(gtk_selection_data_get_data(data)),
                               static_cast<std::size_t>(length))
            : std::string_view();
    auto& types = read->contents.types;
    if (hint == kPasswordHint && std::ranges::find(types, kConcealedTarget) == types.end())
      types.emplace_back(kConcealedTarget);
    read->askText(clipboard);
  }

  void askText(GtkClipboard* clipboard) {
    if (!hasText || !wantsText || !wantsText(contents.types))
      return finish();
    gtk_clipboard_request_text(clipboard, &Read::gotText, this);
  }

  static void gotText(GtkClipboard*, const gchar* text, gpointer self) {
    auto* read = static_cast<Read*>(self);
    if (read->abandoned())
      return;
    if (text)
      read->contents.text = text;
    read->finish();
  }

  // A local owner answers inside the request: the answer always goes out on a
  // later turn.
  void finish() {
    g_idle_add(
        [](gpointer self) -> gboolean {
          auto* read = static_cast<Read*>(self);
          if (read->abandoned())
            return G_SOURCE_REMOVE;
          read->board->reads_.erase(read);
          const auto done = std::move(read->done);
          PasteboardContents contents = std::move(read->contents);
          delete read;
          if (done)
            done(std::move(contents));
          return G_SOURCE_REMOVE;
        },
        this);
  }
};

GtkPasteboard::~GtkPasteboard() {
  for (Read* read : reads_)
    read->board = nullptr;
  if (clipboard_ && ownerChangeHandler_)
    g_signal_handler_disconnect(clipboard_, ownerChangeHandler_);
  // What we still hold stays on offer (or with a clipboard manager) only while we
  // live; the callbacks must not find this object afterwards.
  if (clipboard_ && holdsOwnContent())
    gtk_clipboard_clear(clipboard_);
  if (owner_)
    g_object_set_data(owner_.get(), kPasteboardKey, nullptr);
  wipeString(text_);
}

GtkClipboard* GtkPasteboard::clipboard() const {
  if (!clipboard_) {
    clipboard_ = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    ownerChangeHandler_ =
        g_signal_connect(clipboard_, "owner-change", G_CALLBACK(&GtkPasteboard::onOwnerChange),
                         const_cast<GtkPasteboard*>(this));
  }
  return clipboard_;
}

bool GtkPasteboard::holdsOwnContent() const {
  return ownsContent_ && owner_ && gtk_clipboard_get_owner(clipboard_) == owner_.get();
}

bool GtkPasteboard::write(const std::string& text, bool concealed) {
  GtkClipboard* board = clipboard();
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_text_targets(list, textInfo);
  if (concealed) {
    gtk_target_list_add(list, gdk_atom_intern_static_string(kPasswordHintTarget), 0,
                        passwordHintInfo);
    gtk_target_list_add(list, gdk_atom_intern_static_string(kConcealedTarget), 0, markerInfo);
    gtk_target_list_add(list, gdk_atom_intern_static_string(kTransientTarget), 0, markerInfo);
  }
  int count = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
  gtk_target_list_unref(list);

  // The new content and its owner are in place before the clipboard can ask for it
  // or release what it held before.
  GObjectPtr<GObject> owner(static_cast<GObject*>(g_object_new(G_TYPE_OBJECT, nullptr)));
  g_object_set_data(owner.get(), kPasteboardKey, this);
  std::string previous = std::move(text_);
  wipeString(text_); // a short text leaves its bytes behind in the moved-from object
  text_ = text;
  GObjectPtr<GObject> previousOwner = std::exchange(owner_, std::move(owner));
  const bool taken = gtk_clipboard_set_with_owner(board, targets, static_cast<guint>(count),
                                                  &GtkPasteboard::provideText,
                                                  &GtkPasteboard::releaseText, owner_.get());
  gtk_target_table_free(targets, count);
  if (!taken) {
    g_object_set_data(owner_.get(), kPasteboardKey, nullptr);
    owner_ = std::move(previousOwner);
    wipeString(text_);
    text_ = std::move(previous);
    return false;
  }
  if (previousOwner)
    g_object_set_data(previousOwner.get(), kPasteboardKey, nullptr);
  wipeString(previous);
  ownsContent_ = true;
  releaseCounted_ = false;
  ++changeCount_;
  if (!concealed)
    gtk_clipboard_set_can_store(board, nullptr, 0);
  return true;
}

// GTK learns that another client took the clipboard only when it handles the
// server's notice; until then it would clear the other client's content with the
// current server time. So on X the server is asked who owns the clipboard now.
bool GtkPasteboard::serverOwnerIsOurs(GtkClipboard* clipboard) {
#ifdef GDK_WINDOWING_X11
  GdkDisplay* display = gtk_clipboard_get_display(clipboard);
  if (GDK_IS_X11_DISPLAY(display)) {
    // GDK also knows other clients' windows it has met (as requestors, say).
    GdkWindow* owner =
        gdk_selection_owner_get_for_display(display, gtk_clipboard_get_selection(clipboard));
    return owner && gdk_window_get_window_type(owner) != GDK_WINDOW_FOREIGN;
  }
#endif
  return true;
}

void GtkPasteboard::clearContents() {
  clipboard();
  // Clearing releases our content, which wipes the text.
  if (holdsOwnContent() && serverOwnerIsOurs(clipboard_))
    gtk_clipboard_clear(clipboard_);
}

void GtkPasteboard::releasePrimarySelection() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display)
    return;
  GtkClipboard* primary = gtk_clipboard_get_for_display(display, GDK_SELECTION_PRIMARY);
  // GTK clears only a selection one of our widgets set (the web view sets it
  // without an owner object); the server check keeps a newer owner's selection
  // that GTK has not heard of yet.
  if (primary && serverOwnerIsOurs(primary))
    gtk_clipboard_clear(primary);
}

long GtkPasteboard::changeCount() const {
  clipboard(); // changes are counted from the first look on
  return changeCount_;
}

void GtkPasteboard::readContents(std::function<bool(const std::vector<std::string>&)> wantsText,
                                 std::function<void(PasteboardContents)> done) {
  auto* read =
      new Read{this, {changeCount(), {}, std::nullopt}, std::move(wantsText), std::move(done)};
  reads_.insert(read);
  gtk_clipboard_request_targets(clipboard(), &Read::gotTargets, read);
}

void GtkPasteboard::onOwnerChange(GtkClipboard*, GdkEvent*, gpointer self) {
  auto* pasteboard = static_cast<GtkPasteboard*>(self);
  if (pasteboard->holdsOwnContent())
    return;
  // The loss of our content was counted when GTK released it.
  if (std::exchange(pasteboard->releaseCounted_, false))
    return;
  ++pasteboard->changeCount_;
}

void GtkPasteboard::provideText(GtkClipboard*, GtkSelectionData* data, guint info, gpointer owner) {
  GtkPasteboard* pasteboard = pasteboardOf(owner);
  if (!pasteboard || pasteboard->owner_.get() != owner)
    return;
  switch (info) {
  case textInfo:
    gtk_selection_data_set_text(data, pasteboard->text_.data(),
                                static_cast<gint>(pasteboard->text_.size()));
    return;
  case passwordHintInfo:
    gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                           reinterpret_cast<const guchar*>(kPasswordHint),
                           sizeof kPasswordHint - 1);
    return;
  case markerInfo:
    gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                           reinterpret_cast<const guchar*>(""), 0);
    return;
  }
}

void GtkPasteboard::releaseText(GtkClipboard*, gpointer owner) {
  GtkPasteboard* pasteboard = pasteboardOf(owner);
  // A content we replaced ourselves was already dealt with by the write.
  if (!pasteboard || pasteboard->owner_.get() != owner)
    return;
  // Losing our content is a change even when no "owner-change" follows (Wayland
  // sends it only while we have the focus).
  pasteboard->ownsContent_ = false;
  pasteboard->releaseCounted_ = true;
  ++pasteboard->changeCount_;
  wipeString(pasteboard->text_);
}

} // namespace zindle
