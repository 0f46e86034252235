// PasswordDialog asks for the login password on behalf of a PAM conversation: a
// modal dialog transient for the panel and added to the application (so the
// application stays the active one while the dialog has the focus). It shows the
// reason the application gave, PAM's own messages, and an entry that shows no
// characters under our own label; PAM's prompt is shown as PAM words it, above
// the entry, unless it is PAM's plain password prompt, which our label already
// says. Messages that come without a prompt (a fingerprint reader asking for a
// finger) are shown at once, with only Cancel to press. The entry keeps its text in a buffer of its
// own that is wiped with OPENSSL_cleanse whenever it grows, after each answer and when the dialog
// closes; the typed text leaves it only as SecretBytes. Main thread only.
#pragma once

#include "base/secret_bytes.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace zindle {

struct PasswordPrompt {
  std::string text;               // PAM's prompt, such as "Password: "
  std::vector<std::string> notes; // PAM's messages since the last prompt
  bool retry = false;             // an earlier password was wrong
  bool echo = false;              // the answer may be shown as typed
};

class PasswordDialog {
public:
  // The typed text, or nothing when the user cancelled (the button, Escape, or
  // closing the window).
  using Answer = std::function<void(std::optional<SecretBytes> password)>;

  // The widget's name, by which the desktop tests find it, and its entry's.
  static constexpr const char* kName = "zindle-password-dialog";
  static constexpr const char* kEntryName = "zindle-password-entry";

  // `application` and `parent` may be null.
  PasswordDialog(GtkApplication* application, GtkWindow* parent, const std::string& reason);
  // Closes without answering.
  ~PasswordDialog();
  PasswordDialog(const PasswordDialog&) = delete;
  PasswordDialog& operator=(const PasswordDialog&) = delete;

  // Shows the dialog for `prompt`; `answer` is given the typed text once. Until
  // the next ask or inform, a cancel still reaches `answer` (as nothing): the user
  // may give up while PAM works on what was typed. Called from the dialog's own
  // handlers, never after the dialog closed.
  void ask(const PasswordPrompt& prompt, Answer answer);
  // Shows the dialog with `notes` and nothing to type; `answer` hears a cancel.
  void inform(const std::vector<std::string>& notes, Answer answer);
  // Closes the dialog for good and wipes the entry; a pending answer is never given.
  // When the user is in it, the focus goes back to the window it sat above first.
  void close();

  GtkWidget* window() const { return dialog_; }

  struct Signals;

private:
  void respond(int response);
  void showNotes(const std::vector<std::string>& notes, bool retry);
  void present();
  void wipeEntry();

  GtkWidget* dialog_; // a reference of our own
  GtkWidget* entry_;
  GtkWidget* instruction_;
  GtkWidget* notes_;
  GtkWidget* prompt_;
  GtkWidget* row_;
  GtkWidget* label_;
  Answer answer_;
  // Whether the entry waits for text; a cancel is heard either way.
  bool awaitingText_ = false;
  bool closed_ = false;
  // When the user last answered.
  std::uint32_t answeredAt_ = 0;
};

} // namespace zindle
