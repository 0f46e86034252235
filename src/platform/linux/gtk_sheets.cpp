/*
 * Puts up GTK dialogs, one open at a time for each parent window, and turns the response into one
 * completion call. The three public builders only dress a dialog and hand it to begin, which
 * either refuses it or ties it to the parent, wraps it in a DialogSheet and shows it. A response
 * goes through responded, on a save panel perhaps through the replace question, and ends in
 * answer, which detaches the dialog before it runs the completion. The sheet holds itself until
 * then, while the map of open sheets only watches it.
 */
#include "platform/linux/gtk_sheets.h"

#include "platform/linux/dialog_labels.h"
#include "platform/linux/glib_ptr.h"
#include "platform/linux/gtk_dialog_focus.h"
#include "platform/linux/gtk_window_host.h"

#include <gtk/gtk.h>

#include <string>

namespace zindle {
namespace {

constexpr const char* kSaveLabel = "저장";
constexpr const char* kReplaceLabel = "바꾸기";
// Starts with a space because it follows the quoted file name: for a.txt the question opens with
// “a.txt” and goes on with this text.
constexpr const char* kReplaceQuestion = " 파일이 이미 있어요. 바꿀까요?";
constexpr const char* kReplaceDetail = "바꾸면 지금 있는 파일의 내용은 사라져요.";

// The chooser has no message of its own: the text goes above the buttons.
void addMessage(GtkWidget* dialog, const std::string& message) {
  // An empty message adds no label, so the chooser gets no blank row.
  if (message.empty())
    return;
  GtkWidget* label = gtk_label_new(message.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 60);
  gtk_widget_show(label);
  gtk_file_chooser_set_extra_widget(GTK_FILE_CHOOSER(dialog), label);
}

// Alert buttons are numbered from 0 and GTK's own responses are negative, so the sign tells them
// apart: 1 becomes alertFirstButton + 1, while closing the dialog (GTK_RESPONSE_DELETE_EVENT)
// falls through to cancel.
long responseOf(int gtkResponse) {
  if (gtkResponse == GTK_RESPONSE_ACCEPT || gtkResponse == GTK_RESPONSE_OK)
    return sheet_response::ok;
  if (gtkResponse >= 0)
    return sheet_response::alertFirstButton + gtkResponse;
  return sheet_response::cancel;
}

// The way back, for end: alertFirstButton + 1 becomes button 1 again, and a value that is neither
// ok nor a button cancels.
int gtkResponseOf(long response) {
  if (response == sheet_response::ok)
    return GTK_RESPONSE_ACCEPT;
  if (response >= sheet_response::alertFirstButton)
    return static_cast<int>(response - sheet_response::alertFirstButton);
  return GTK_RESPONSE_CANCEL;
}

// Also called for alerts, which are no file choosers and give an empty list.
std::vector<std::filesystem::path> chosenPaths(GtkWidget* dialog) {
  std::vector<std::filesystem::path> paths;
  if (!GTK_IS_FILE_CHOOSER(dialog))
    return paths;
  GSList* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(dialog));
  for (GSList* it = files; it; it = it->next) {
    // A file without a local path gives null here and is left out, so the list can be shorter than
    // the selection.
    GCharPtr path(g_file_get_path(G_FILE(it->data)));
    if (path)
      paths.emplace_back(path.get());
  }
  g_slist_free_full(files, g_object_unref);
  return paths;
}

} // namespace

// A non-null dialog_ is what makes a sheet open. The signal handlers carry a bare pointer to the
// sheet, so detach disconnects them at the moment it clears dialog_, before the sheet can be
// freed.
class GtkSheets::DialogSheet final : public Sheet {
public:
  DialogSheet(GtkWidget* dialog, GtkWindow* parent, bool confirmReplace, SheetCompletion completion)
      : dialog_(dialog), parent_(parent), confirmReplace_(confirmReplace),
        completion_(std::move(completion)) {
    // The completion may close the parent window, so parent_ has to turn null by itself when the
    // window is finalized. The destructor takes the registration back, or GLib would later write
    // into a freed sheet.
    g_object_add_weak_pointer(G_OBJECT(parent_), reinterpret_cast<gpointer*>(&parent_));
    g_signal_connect(dialog_, "response", G_CALLBACK(responded), this);
  }
  ~DialogSheet() override {
    // Destroys a dialog that is still attached without running the completion; after answer there
    // is none left.
    finish();
    if (parent_)
      g_object_remove_weak_pointer(G_OBJECT(parent_), reinterpret_cast<gpointer*>(&parent_));
  }

  // Takes the same path as a click, so a save panel ended with ok still asks before it replaces a
  // file. Once the sheet has been answered this does nothing.
  void end(long response) override {
    if (dialog_)
      gtk_dialog_response(GTK_DIALOG(dialog_), gtkResponseOf(response));
  }
  bool isOpen() const override { return dialog_ != nullptr; }

  // Keeps itself alive while its dialog is up.
  std::shared_ptr<DialogSheet> self;

private:
  static void responded(GtkDialog* dialog, int response, gpointer data) {
    auto* sheet = static_cast<DialogSheet*>(data);
    const long answer = responseOf(response);
    auto paths = answer == sheet_response::ok ? chosenPaths(GTK_WIDGET(dialog))
                                              : std::vector<std::filesystem::path>();
    // The paths are read while the dialog is still attached. Only a save panel sets
    // confirmReplace_, and it has one path at most, so the front one is the whole choice.
    if (answer == sheet_response::ok && sheet->confirmReplace_ && !paths.empty()) {
      std::error_code error;
      // symlink_status does not follow links, so a link whose target is gone still counts as an
      // existing file. If the status cannot be read, no question is asked.
      if (std::filesystem::exists(std::filesystem::symlink_status(paths.front(), error)))
        return sheet->askToReplace(paths.front());
    }
    sheet->answer(answer, std::move(paths), sheet->hasFocus());
  }

  // GTK's own question would come in GTK's words; ours is asked in ours, and the
  // chooser stays open for another name unless the user replaces.
  void askToReplace(const std::filesystem::path& path) {
    // A second ok can still arrive through end while the question is up; it must not stack another
    // one.
    if (question_)
      return;
    const std::string question = "“" + path.filename().string() + "”" + kReplaceQuestion;
    question_ = gtk_message_dialog_new(GTK_WINDOW(dialog_), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                       GTK_BUTTONS_NONE, "%s", question.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(question_), "%s", kReplaceDetail);
    gtk_window_set_title(GTK_WINDOW(question_), gtk_window_get_title(GTK_WINDOW(dialog_)));
    gtk_dialog_add_button(GTK_DIALOG(question_), kCancelLabel, GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(question_), kReplaceLabel, GTK_RESPONSE_ACCEPT);
    // Enter keeps the existing file; replacing takes a deliberate choice.
    gtk_dialog_set_default_response(GTK_DIALOG(question_), GTK_RESPONSE_CANCEL);
    // In the chooser's window group, the modal question blocks the same windows as the chooser and
    // no others.
    gtk_window_group_add_window(gtk_window_get_group(GTK_WINDOW(dialog_)), GTK_WINDOW(question_));
    keepDialogOnClose(question_);
    g_signal_connect(question_, "response", G_CALLBACK(replaceAnswered), this);
    gtk_widget_show(question_);
  }

  static void replaceAnswered(GtkDialog*, int response, gpointer data) {
    auto* sheet = static_cast<DialogSheet*>(data);
    // Read before the question closes, because hasFocus counts the question's focus too and
    // closeQuestion clears question_.
    const bool focused = sheet->hasFocus();
    sheet->closeQuestion();
    if (!sheet->dialog_)
      return;
    if (response != GTK_RESPONSE_ACCEPT) {
      if (focused)
        gtk_window_present_with_time(GTK_WINDOW(sheet->dialog_), gtk_get_current_event_time());
      return;
    }
    // The chooser stayed up behind the question, so its choice is read afresh and the earlier path
    // is not carried along.
    sheet->answer(sheet_response::ok, chosenPaths(sheet->dialog_), focused);
  }

  // Whether the user is in the sheet or its question.
  bool hasFocus() const {
    return (dialog_ && dialogHasFocus(dialog_)) || (question_ && dialogHasFocus(question_));
  }

  // The window manager need not give the focus back to the window the sheet was
  // on: when the user was in the sheet, it goes back by hand, before the dialog
  // goes (gtk_dialog_focus.h), once the answer has run: the answer may close that
  // window, and a card window then hands the focus on itself.
  void answer(long response, std::vector<std::filesystem::path> paths, bool focused) {
    // self may be the last reference, and it is dropped below; this copy keeps the sheet alive
    // until the function returns.
    const auto keep = self;
    // Moved out first, so the completion cannot run a second time from this sheet.
    auto completion = std::move(completion_);
    // Detaching before the completion runs makes isOpen false, so the completion can already begin
    // the next sheet on the same parent. The reference held here keeps the dialog valid even if
    // the completion destroys the parent and the dialog with it.
    const GObjectPtr<GtkWidget> dialog = detach();
    self.reset();
    if (dialog)
      releaseDialog(dialog.get());
    if (completion)
      completion(response, std::move(paths));
    // Checked after the completion, which may have hidden or destroyed the parent.
    if (focused && parent_ && gtk_widget_get_visible(GTK_WIDGET(parent_)))
      gtk_window_present_with_time(parent_, gtk_get_current_event_time());
    // A dialog already being destroyed along with its parent must not be destroyed again.
    if (dialog && !gtk_widget_in_destruction(dialog.get()))
      destroyDialogOnceLeft(dialog.get());
  }

  void closeQuestion() {
    if (!question_)
      return;
    GtkWidget* question = question_;
    // Cleared and disconnected before the widget goes, so nothing that happens while it closes can
    // reach replaceAnswered again.
    question_ = nullptr;
    g_signal_handlers_disconnect_by_data(question, this);
    releaseDialog(question);
    destroyDialogOnceLeft(question);
  }

  // The dialog, no longer the sheet's (a reference of the caller's); null once gone.
  GObjectPtr<GtkWidget> detach() {
    // The question belongs to the dialog and carries a pointer to this sheet, so it goes first.
    closeQuestion();
    if (!dialog_)
      return nullptr;
    GtkWidget* dialog = dialog_;
    dialog_ = nullptr;
    g_signal_handlers_disconnect_by_data(dialog, this);
    return GObjectPtr<GtkWidget>(GTK_WIDGET(g_object_ref(dialog)));
  }

  void finish() {
    if (const GObjectPtr<GtkWidget> dialog = detach())
      gtk_widget_destroy(dialog.get());
  }

  GtkWidget* dialog_;
  GtkWindow* parent_; // weak
  bool confirmReplace_;
  GtkWidget* question_ = nullptr;
  SheetCompletion completion_;
};

// Cancels what is still open, so waiting completions run now. The lock keeps each sheet alive
// through its own answer; entries of sheets already gone are skipped.
GtkSheets::~GtkSheets() {
  for (auto& [parent, weak] : open_) {
    if (const auto sheet = weak.lock())
      sheet->end(sheet_response::cancel);
  }
}

// Takes over the dialog in every case. When the parent has no GTK window or already has an open
// sheet, the dialog is destroyed, null is returned and the completion is not run.
std::shared_ptr<Sheet> GtkSheets::begin(SheetParent& parent, void* widget, bool confirmReplace,
                                        SheetCompletion completion) {
  GtkWidget* dialog = GTK_WIDGET(widget);
  const auto* host = dynamic_cast<const GtkWindowHost*>(&parent);
  GtkWindow* window = host ? host->gtkWindow() : nullptr;
  if (!window || attachedSheet(parent)) {
    gtk_widget_destroy(dialog);
    return nullptr;
  }
  gtk_window_set_transient_for(GTK_WINDOW(dialog), window);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  keepDialogOnClose(dialog);
  gtk_window_group_add_window(gtk_window_get_group(window), GTK_WINDOW(dialog));
  if (application_)
    gtk_window_set_application(GTK_WINDOW(dialog), application_);
  auto sheet = std::make_shared<DialogSheet>(dialog, window, confirmReplace, std::move(completion));
  // A deliberate cycle: callers may drop the returned pointer and the sheet still lives until
  // answer resets self.
  sheet->self = sheet;
  // Replaces what an earlier, ended sheet of this parent left in the map.
  open_[&parent] = sheet;
  gtk_widget_show(dialog);
  return sheet;
}

std::shared_ptr<Sheet> GtkSheets::beginOpenPanel(SheetParent& parent,
                                                 const OpenPanelOptions& options,
                                                 SheetCompletion completion) {
  // GTK has no mode that accepts both files and folders: with both allowed the panel opens files,
  // and only folders alone select a folder.
  const GtkFileChooserAction action = options.chooseFolders && !options.chooseFiles
                                          ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                          : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      options.title.c_str(), nullptr, action, kCancelLabel, GTK_RESPONSE_CANCEL,
      options.prompt.empty() ? kOpenLabel : options.prompt.c_str(), GTK_RESPONSE_ACCEPT, nullptr);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), options.multiple);
  // Callers receive filesystem paths, so places without one are not offered.
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
  if (!options.directory.empty())
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), options.directory.c_str());
  addMessage(dialog, options.message);
  return begin(parent, dialog, false, std::move(completion));
}

std::shared_ptr<Sheet> GtkSheets::beginSavePanel(SheetParent& parent,
                                                 const SavePanelOptions& options,
                                                 SheetCompletion completion) {
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      options.title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, kCancelLabel,
      GTK_RESPONSE_CANCEL, options.prompt.empty() ? kSaveLabel : options.prompt.c_str(),
      GTK_RESPONSE_ACCEPT, nullptr);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
  // Without a folder GTK starts in the working directory, which means nothing to
  // the user.
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), options.directory.empty()
                                                                    ? g_get_home_dir()
                                                                    : options.directory.c_str());
  gtk_file_chooser_set_create_folders(GTK_FILE_CHOOSER(dialog), TRUE);
  if (!options.name.empty())
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), options.name.c_str());
  addMessage(dialog, options.message);
  // The writer decides what happens to an existing file, after its own checks; the
  // user is asked first.
  return begin(parent, dialog, true, std::move(completion));
}

std::shared_ptr<Sheet> GtkSheets::beginAlert(SheetParent& parent, const AlertSheetOptions& options,
                                             SheetCompletion completion) {
  // The text goes through "%s", so a percent sign in a message is shown and not read as a format.
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER,
                                             GTK_BUTTONS_NONE, "%s", options.message.c_str());
  if (!options.informative.empty())
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                             options.informative.c_str());
  // Its name for screen readers and the window list.
  gtk_window_set_title(GTK_WINDOW(dialog), options.message.c_str());
  const std::vector<std::string> buttons =
      options.buttons.empty() ? std::vector<std::string>{kOkLabel} : options.buttons;
  // A button's index is its response, which responseOf relies on: with two buttons the second
  // answers alertFirstButton + 1. Without any buttons, the single OK button answers
  // alertFirstButton. The first button is the default.
  for (std::size_t i = 0; i < buttons.size(); ++i)
    gtk_dialog_add_button(GTK_DIALOG(dialog), buttons[i].c_str(), static_cast<int>(i));
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
  return begin(parent, dialog, false, std::move(completion));
}

std::shared_ptr<Sheet> GtkSheets::attachedSheet(const SheetParent& parent) const {
  const auto it = open_.find(&parent);
  if (it == open_.end())
    return nullptr;
  // Ended sheets are not taken out of the map, and a sheet outlives its dialog while its
  // completion runs, so both an expired pointer and a closed sheet count as none.
  auto sheet = it->second.lock();
  return sheet && sheet->isOpen() ? sheet : nullptr;
}

} // namespace zindle
