/*
 * Puts PAM's prompts and messages on screen and hands back what the user types through a callback.
 * ask() or inform() stores the callback and fills the widgets; a GTK response then reaches
 * respond(), which takes the text out of the entry, wipes it and runs the callback, or closes the
 * dialog first when the response is not OK. `answer_` and `awaitingText_` decide which responses
 * count: without a callback none does, and without awaited text OK is ignored. The entry's text
 * sits in a GtkEntryBuffer subclass whose storage is cleansed before it is freed.
 */
#include "platform/linux/password_dialog_gtk.h"

#include "platform/linux/dialog_labels.h"
#include "platform/linux/gtk_dialog_focus.h"

#include <gtk/gtk.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <libintl.h>
#include <string_view>

namespace zindle {
namespace {

constexpr const char* kTitle = "Zindle";
constexpr const char* kInstruction = "계속하려면 이 컴퓨터의 로그인 암호를 입력하세요.";
constexpr const char* kRetryText = "암호가 맞지 않아요. 다시 입력해주세요.";
constexpr const char* kConfirmLabel = "확인";
constexpr const char* kPasswordLabel = "암호";
constexpr const char* kAnswerLabel = "응답";

// A prompt without its white space and closing colon.
std::string bare(std::string_view text) {
  // Blanks and colons are trimmed from both ends in any order; a colon inside the text stays. For
  // " Password: " `first` is 1 and `last` is 8, which gives the 8 characters of "Password". A text
  // of nothing but blanks and colons gives an empty string.
  const auto first = text.find_first_not_of(" \t:");
  const auto last = text.find_last_not_of(" \t:");
  return first == std::string_view::npos ? std::string()
                                         : std::string(text.substr(first, last - first + 1));
}

// PAM's own password prompt, in English or in the locale's words, says nothing that
// our label does not; other prompts are shown as PAM words them.
bool plainPasswordPrompt(const std::string& text) {
  const std::string prompt = bare(text);
  // dgettext returns the message itself when the locale has no translation, so the last comparison
  // then repeats the one before it. A prompt that says more, such as "Password for admin:",
  // matches none of them.
  return prompt.empty() || prompt == "Password" ||
         prompt == bare(dgettext("Linux-PAM", "Password: "));
}

// An entry buffer whose text lives in memory of its own, wiped before it is given
// back: GTK's own buffer only zeroes what it deletes.
struct ZindleSecretEntryBuffer {
  // Must stay the first member: GObject casts between the parent and this struct by address.
  GtkEntryBuffer parent;
  gchar* text;
  gsize capacity; // bytes allocated
  gsize bytes;    // bytes in use, without the terminating zero
  // Characters, not bytes: "암호" is 2 characters and 6 bytes in UTF-8. GTK's positions and counts
  // are in characters, so they are converted before they index `text`.
  guint chars;
};

struct ZindleSecretEntryBufferClass {
  GtkEntryBufferClass parent;
};

// Generates the get_type function and the parent_class pointer used below, and ties in the init
// and class_init functions by name, so those names must keep this prefix.
G_DEFINE_TYPE(ZindleSecretEntryBuffer, zindle_secret_entry_buffer, GTK_TYPE_ENTRY_BUFFER)

ZindleSecretEntryBuffer* secretBuffer(GtkEntryBuffer* buffer) {
  return G_TYPE_CHECK_INSTANCE_CAST(buffer, zindle_secret_entry_buffer_get_type(),
                                    ZindleSecretEntryBuffer);
}

// Cleanses the whole allocation, not just the bytes in use, then leaves the fields as init sets
// them, so the next insert starts with a new block.
void releaseText(ZindleSecretEntryBuffer* self) {
  if (self->text) {
    OPENSSL_cleanse(self->text, self->capacity);
    g_free(self->text);
  }
  self->text = nullptr;
  self->capacity = self->bytes = 0;
  self->chars = 0;
}

const gchar* secretGetText(GtkEntryBuffer* buffer, gsize* bytes) {
  ZindleSecretEntryBuffer* self = secretBuffer(buffer);
  if (bytes)
    *bytes = self->bytes;
  // With no block allocated the text is an empty string, not null, so callers can read it without
  // a check.
  return self->text ? self->text : "";
}

guint secretGetLength(GtkEntryBuffer* buffer) {
  return secretBuffer(buffer)->chars;
}

guint secretInsertText(GtkEntryBuffer* buffer, guint position, const gchar* chars, guint count) {
  ZindleSecretEntryBuffer* self = secretBuffer(buffer);
  const gsize added = static_cast<gsize>(g_utf8_offset_to_pointer(chars, count) - chars);
  if (self->bytes + added + 1 > self->capacity) {
    // Room is for the old text, the new text and the terminating zero. The first typed letter
    // allocates 16 bytes; the 16th ASCII letter needs 15 + 1 + 1 = 17 and moves the text to 16 * 2
    // + 16 = 48. g_realloc would not do here: it may free the old block with the text still in it.
    const gsize capacity = std::max<gsize>(self->bytes + added + 1, self->capacity * 2 + 16);
    auto* grown = static_cast<gchar*>(g_malloc0(capacity));
    if (self->text)
      std::memcpy(grown, self->text, self->bytes);
    // Saved first because releaseText() zeroes the counters together with the old block.
    const gsize bytes = self->bytes;
    const guint length = self->chars;
    releaseText(self);
    self->text = grown;
    self->capacity = capacity;
    self->bytes = bytes;
    self->chars = length;
  }
  position = std::min(position, self->chars);
  const gsize at = static_cast<gsize>(g_utf8_offset_to_pointer(self->text, position) - self->text);
  // Opens a gap at byte `at`; the ranges can overlap, hence memmove. The old terminator is not
  // moved, it is written anew below.
  std::memmove(self->text + at + added, self->text + at, self->bytes - at);
  std::memcpy(self->text + at, chars, added);
  self->bytes += added;
  self->chars += count;
  self->text[self->bytes] = '\0';
  // An overriding buffer has to announce its own changes: the entry listens to this signal to
  // redraw and to keep its cursor right. It comes after the counters are updated, so listeners
  // read the new text.
  gtk_entry_buffer_emit_inserted_text(buffer, position, chars, count);
  return count;
}

guint secretDeleteText(GtkEntryBuffer* buffer, guint position, guint count) {
  ZindleSecretEntryBuffer* self = secretBuffer(buffer);
  if (position > self->chars)
    position = self->chars;
  // A count past the end is cut to what is left: deleting 5 characters at position 3 of 4 removes
  // 1.
  if (position + count > self->chars)
    count = self->chars - position;
  if (count == 0)
    return 0;
  const gsize start =
      static_cast<gsize>(g_utf8_offset_to_pointer(self->text, position) - self->text);
  const gsize end =
      static_cast<gsize>(g_utf8_offset_to_pointer(self->text, position + count) - self->text);
  // The + 1 moves the terminating zero along with the tail.
  std::memmove(self->text + start, self->text + end, self->bytes + 1 - end);
  self->bytes -= end - start;
  self->chars -= count;
  // The tail's move leaves old characters behind the new terminator; everything from there to the
  // end of the block is cleansed.
  OPENSSL_cleanse(self->text + self->bytes + 1, self->capacity - self->bytes - 1);
  gtk_entry_buffer_emit_deleted_text(buffer, position, count);
  return count;
}

void secretFinalize(GObject* object) {
  releaseText(G_TYPE_CHECK_INSTANCE_CAST(object, zindle_secret_entry_buffer_get_type(),
                                         ZindleSecretEntryBuffer));
  // The parent's finalize must run last, since it ends the life of the instance.
  G_OBJECT_CLASS(zindle_secret_entry_buffer_parent_class)->finalize(object);
}

void zindle_secret_entry_buffer_init(ZindleSecretEntryBuffer* self) {
  self->text = nullptr;
  self->capacity = self->bytes = 0;
  self->chars = 0;
}

void zindle_secret_entry_buffer_class_init(ZindleSecretEntryBufferClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = secretFinalize;
  GtkEntryBufferClass* buffer = GTK_ENTRY_BUFFER_CLASS(klass);
  // All four are replaced together: the parent's versions work on the parent's own storage, which
  // stays empty here.
  buffer->get_text = secretGetText;
  buffer->get_length = secretGetLength;
  buffer->insert_text = secretInsertText;
  buffer->delete_text = secretDeleteText;
}

GtkWidget* wrappedLabel(const char* text) {
  GtkWidget* label = gtk_label_new(text);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 40);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  return label;
}

} // namespace

struct PasswordDialog::Signals {
  static void response(GtkDialog*, gint response, gpointer data) {
    static_cast<PasswordDialog*>(data)->respond(response);
  }
  // Closing the window answers "cancel" and only hides it.
  static gboolean deleteEvent(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<PasswordDialog*>(data)->respond(GTK_RESPONSE_DELETE_EVENT);
    // TRUE stops GTK's default handling, which would destroy the window while this object still
    // points to it.
    return TRUE;
  }
};

PasswordDialog::PasswordDialog(GtkApplication* application, GtkWindow* parent,
                               const std::string& reason)
    : dialog_(gtk_dialog_new_with_buttons(kTitle, parent, GTK_DIALOG_MODAL, kCancelLabel,
                                          GTK_RESPONSE_CANCEL, kConfirmLabel, GTK_RESPONSE_OK,
                                          nullptr)) {
  // Our own reference keeps the pointer valid even after the widget has been destroyed; the
  // destructor gives it back.
  g_object_ref_sink(dialog_);
  GtkWindow* window = GTK_WINDOW(dialog_);
  gtk_widget_set_name(dialog_, kName);
  gtk_window_set_keep_above(window, TRUE);
  gtk_window_set_resizable(window, FALSE);
  gtk_window_set_position(window, parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
  if (application)
    gtk_window_set_application(window, application);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog_), GTK_RESPONSE_OK);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  gtk_container_set_border_width(GTK_CONTAINER(box), 12);
  GtkWidget* title = wrappedLabel(reason.c_str());
  PangoAttrList* bold = pango_attr_list_new();
  pango_attr_list_insert(bold, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
  gtk_label_set_attributes(GTK_LABEL(title), bold);
  pango_attr_list_unref(bold);
  gtk_box_pack_start(GTK_BOX(box), title, FALSE, FALSE, 0);
  // The instruction and the entry appear with PAM's first prompt; a module that
  // only tells the user something asks for no password.
  instruction_ = wrappedLabel(kInstruction);
  // present() calls gtk_widget_show_all(), which skips widgets marked this way. Their visibility
  // is therefore decided only by ask() and showNotes().
  gtk_widget_set_no_show_all(instruction_, TRUE);
  gtk_box_pack_start(GTK_BOX(box), instruction_, FALSE, FALSE, 0);
  notes_ = wrappedLabel("");
  gtk_widget_set_no_show_all(notes_, TRUE);
  gtk_box_pack_start(GTK_BOX(box), notes_, FALSE, FALSE, 0);

  prompt_ = wrappedLabel("");
  gtk_style_context_add_class(gtk_widget_get_style_context(prompt_), "dim-label");
  gtk_widget_set_no_show_all(prompt_, TRUE);
  gtk_box_pack_start(GTK_BOX(box), prompt_, FALSE, FALSE, 0);

  row_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_widget_set_no_show_all(row_, TRUE);
  label_ = gtk_label_new(kPasswordLabel);
  gtk_box_pack_start(GTK_BOX(row_), label_, FALSE, FALSE, 0);
  GtkEntryBuffer* buffer =
      GTK_ENTRY_BUFFER(g_object_new(zindle_secret_entry_buffer_get_type(), nullptr));
  entry_ = gtk_entry_new_with_buffer(buffer);
  // The entry holds its own reference, so the buffer now lives as long as the entry does.
  g_object_unref(buffer);
  gtk_widget_set_name(entry_, kEntryName);
  gtk_entry_set_visibility(GTK_ENTRY(entry_), FALSE);
  gtk_entry_set_input_purpose(GTK_ENTRY(entry_), GTK_INPUT_PURPOSE_PASSWORD);
  // Enter in the entry triggers the default response set above, the same path as pressing the OK
  // button.
  gtk_entry_set_activates_default(GTK_ENTRY(entry_), TRUE);
  gtk_label_set_mnemonic_widget(GTK_LABEL(label_), entry_);
  // show_all does not descend into the skipped row, so its children are shown here and appear as
  // soon as the row does.
  gtk_widget_show(label_);
  gtk_widget_show(entry_);
  gtk_box_pack_start(GTK_BOX(row_), entry_, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(box), row_, FALSE, FALSE, 0);

  gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog_))), box);
  g_signal_connect(dialog_, "response", G_CALLBACK(Signals::response), this);
  g_signal_connect(dialog_, "delete-event", G_CALLBACK(Signals::deleteEvent), this);
}

PasswordDialog::~PasswordDialog() {
  close();
  // The handlers carry a raw `this`; a signal from a dialog widget that is still alive would
  // otherwise call into a destroyed object.
  g_signal_handlers_disconnect_by_data(dialog_, this);
  // Still up only while it hands the focus back.
  destroyDialogOnceLeft(dialog_);
  g_object_unref(dialog_);
}

void PasswordDialog::ask(const PasswordPrompt& prompt, Answer answer) {
  answer_ = std::move(answer);
  awaitingText_ = true;
  showNotes(prompt.notes, prompt.retry);
  // An echoed prompt is never taken as the plain one, so its text is always displayed.
  const bool plain = !prompt.echo && plainPasswordPrompt(prompt.text);
  gtk_label_set_text(GTK_LABEL(prompt_), plain ? "" : prompt.text.c_str());
  gtk_widget_set_visible(prompt_, !plain);
  gtk_widget_set_visible(instruction_, TRUE);
  gtk_widget_set_visible(row_, TRUE);
  gtk_label_set_text(GTK_LABEL(label_), prompt.echo ? kAnswerLabel : kPasswordLabel);
  gtk_entry_set_visibility(GTK_ENTRY(entry_), prompt.echo);
  // Each prompt starts with an empty entry, whatever was typed for an earlier one.
  wipeEntry();
  gtk_widget_set_sensitive(entry_, TRUE);
  gtk_dialog_set_response_sensitive(GTK_DIALOG(dialog_), GTK_RESPONSE_OK, TRUE);
  present();
  // Comes last: GTK gives the focus only to a widget that is sensitive and shown.
  gtk_widget_grab_focus(entry_);
}

void PasswordDialog::inform(const std::vector<std::string>& notes, Answer answer) {
  answer_ = std::move(answer);
  // Makes respond() drop an OK while any other response still reaches the callback. The row is
  // only disabled, not hidden: it stays out of sight before the first ask() and visible after it.
  awaitingText_ = false;
  showNotes(notes, false);
  wipeEntry();
  gtk_widget_set_sensitive(entry_, FALSE);
  gtk_dialog_set_response_sensitive(GTK_DIALOG(dialog_), GTK_RESPONSE_OK, FALSE);
  present();
}

void PasswordDialog::showNotes(const std::vector<std::string>& notes, bool retry) {
  std::string text;
  // One message per line, with the retry line last: notes "a" and "b" with `retry` give three
  // lines. With nothing to say the label is hidden and takes no space.
  for (const std::string& note : notes)
    text += (text.empty() ? "" : "\n") + note;
  if (retry)
    text += (text.empty() ? "" : "\n") + std::string(kRetryText);
  gtk_label_set_text(GTK_LABEL(notes_), text.c_str());
  gtk_widget_set_visible(notes_, !text.empty());
}

void PasswordDialog::present() {
  gtk_widget_show_all(dialog_);
  gtk_window_present(GTK_WINDOW(dialog_));
}

void PasswordDialog::close() {
  // Dropped before anything else, so a response that arrives during the closing finds no callback
  // and is ignored.
  answer_ = nullptr;
  awaitingText_ = false;
  wipeEntry();
  if (closed_)
    return;
  closed_ = true;
  // The window manager need not hand the focus back to the panel: the application
  // would count as left while the answer is still being worked on, and the user's
  // keys would go to another application. When the user is in the dialog, the panel
  // is asked for the focus first and the dialog goes once it has left
  // (gtk_dialog_focus.h).
  GtkWindow* parent = gtk_window_get_transient_for(GTK_WINDOW(dialog_));
  // releaseDialog() stands last so that it is called only when there is a visible parent to
  // receive the focus.
  if (gtk_widget_get_visible(dialog_) && parent && gtk_widget_get_visible(GTK_WIDGET(parent)) &&
      releaseDialog(dialog_)) {
    // The time of the user's own event goes with the request, because window managers may refuse
    // focus to a window that asks without a recent one.
    gtk_window_present_with_time(parent, answeredAt_);
    destroyDialogOnceLeft(dialog_);
    return;
  }
  gtk_widget_hide(dialog_);
}

void PasswordDialog::respond(int response) {
  if (!answer_ || (response == GTK_RESPONSE_OK && !awaitingText_))
    return;
  answeredAt_ = gtk_get_current_event_time();
  if (response != GTK_RESPONSE_OK) {
    // Moved out first because close() clears `answer_`. The callback runs after the closing and
    // nothing of this object is touched afterwards.
    Answer answer = std::move(answer_);
    close();
    return answer(std::nullopt);
  }
  // A second Enter before the next prompt is ignored from here on, while `answer_` stays set for a
  // cancel.
  awaitingText_ = false;
  GtkEntryBuffer* buffer = gtk_entry_get_buffer(GTK_ENTRY(entry_));
  const gchar* text = gtk_entry_buffer_get_text(buffer);
  const gsize bytes = gtk_entry_buffer_get_bytes(buffer);
  // Taken before wipeEntry(), which frees the memory `text` points to. An empty entry gives an
  // empty password, which is distinct from the nullopt of a cancel.
  SecretBytes password(std::span(reinterpret_cast<const std::uint8_t*>(text), bytes));
  wipeEntry();
  // Until PAM asks again or is done there is nothing to type, but Cancel still ends it.
  gtk_widget_set_sensitive(entry_, FALSE);
  gtk_dialog_set_response_sensitive(GTK_DIALOG(dialog_), GTK_RESPONSE_OK, FALSE);
  // A copy: the answer may close or ask again, replacing `answer_` while it runs.
  Answer answer = answer_;
  answer(std::move(password));
}

void PasswordDialog::wipeEntry() {
  GtkEntryBuffer* buffer = gtk_entry_get_buffer(GTK_ENTRY(entry_));
  // Goes through GTK's own call, where -1 means up to the end, so that the entry hears of the
  // deletion. releaseText() alone would leave it showing text that is gone; the deletion alone
  // would keep the block.
  gtk_entry_buffer_delete_text(buffer, 0, -1);
  releaseText(secretBuffer(buffer));
}

} // namespace zindle
