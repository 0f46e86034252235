// Our dialogs speak our words whatever the locale: every button of the sheets, of
// the save panel's question before a file is replaced and of the modal alerts
// carries our own Korean label, never GTK's stock "OK", "Cancel" or "Open".
#include "platform/linux/glib_ptr.h"
#include "platform/linux/gtk_alerts.h"
#include "platform/linux/gtk_sheets.h"
#include "platform/linux/gtk_window_host.h"
#include "support/fake_clock.h"
#include "support/gui_loop.h"
#include "support/manual_scheduler.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <fstream>

namespace zindle::dialog_texts_test {
namespace {

using namespace std::chrono_literals;
using test::spinUntil;

// Stands in for the application window the sheets attach to. It owns its top-level window, and
// both tests declare it before GtkSheets, so reverse destruction order removes the sheets while
// the window still exists.
struct Host final : SheetParent, GtkWindowHost {
  Host() : window(gtk_window_new(GTK_WINDOW_TOPLEVEL)) { gtk_widget_show(window); }
  ~Host() override { gtk_widget_destroy(window); }
  GtkWindow* gtkWindow() const override { return GTK_WINDOW(window); }
  GtkWidget* window;
};

// The visible dialog of `type` that is transient for `parent` (any when null).
GtkWidget* openDialog(GType type, GtkWindow* parent = nullptr) {
  // GTK hands over the list but not the windows in it: the list is freed below, and the returned
  // pointer is borrowed, valid only while that dialog lives. The first match wins if several fit.
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* it = windows; it && !found; it = it->next)
    if (G_TYPE_CHECK_INSTANCE_TYPE(it->data, type) &&
        gtk_widget_get_visible(GTK_WIDGET(it->data)) &&
        (!parent || gtk_window_get_transient_for(GTK_WINDOW(it->data)) == parent))
      found = GTK_WIDGET(it->data);
  g_list_free(windows);
  return found;
}

// Walks the widget tree depth first and stops at each button, so labels come out in the order
// containers report their children. The tests compare that order as well as the words.
void collectButtons(GtkWidget* widget, std::vector<std::string>& labels) {
  if (GTK_IS_BUTTON(widget)) {
    const char* label = gtk_button_get_label(GTK_BUTTON(widget));
    // A button without a label still adds an empty entry, so an unexpected one makes the
    // whole-list comparison fail instead of going unnoticed.
    labels.emplace_back(label ? label : "");
    return;
  }
  if (!GTK_IS_CONTAINER(widget))
    return;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* it = children; it; it = it->next)
    collectButtons(GTK_WIDGET(it->data), labels);
  g_list_free(children);
}

// The labels of every button of a message dialog, as laid out.
std::vector<std::string> buttonLabels(GtkWidget* dialog) {
  std::vector<std::string> labels;
  collectButtons(dialog, labels);
  return labels;
}

// Gives an empty string both when no button has this response and when its label is null, so a
// missing button fails the comparison instead of crashing the test.
std::string responseLabel(GtkWidget* dialog, int response) {
  GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
  const char* label = button ? gtk_button_get_label(GTK_BUTTON(button)) : nullptr;
  return label ? label : "";
}

class DialogTextsTest : public ::testing::Test {
protected:
  // gtk_init_check returns false when no display can be opened, where gtk_init would end the
  // process.
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }
};

TEST_F(DialogTextsTest, TheSavePanelAsksInOurWordsBeforeItReplacesAFile) {
  test::TempDir dir;
  // The file must exist for the replace question to appear. The temporary stream closes at the end
  // of this statement, so the text is on disk before the panel opens.
  std::ofstream(dir / "보고서.pdf") << "older";
  Host host;
  GtkSheets sheets(nullptr);
  std::vector<long> responses;
  std::vector<std::filesystem::path> chosen;
  SavePanelOptions options;
  options.name = "보고서.pdf";
  options.directory = dir.path();
  ASSERT_NE(sheets.beginSavePanel(host, options,
                                  [&](long response, std::vector<std::filesystem::path> paths) {
                                    responses.push_back(response);
                                    chosen = std::move(paths);
                                  }),
            nullptr);
  GtkWidget* panel = openDialog(GTK_TYPE_FILE_CHOOSER_DIALOG);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(responseLabel(panel, GTK_RESPONSE_ACCEPT), "저장");
  EXPECT_EQ(responseLabel(panel, GTK_RESPONSE_CANCEL), "취소");
  // The chooser loads its folder while the main loop runs, so the name may still be null or
  // incomplete at first. The inner variable hides the outer vector of the same name.
  ASSERT_TRUE(spinUntil([&] {
    GCharPtr chosen(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(panel)));
    return chosen && dir / "보고서.pdf" == chosen.get();
  })) << "the panel starts in the folder given, with the name proposed";

  // The existing name: our question; "취소" leaves the panel open for another name.
  GtkWidget* question = nullptr;
  // Presses the save button and waits for a question belonging to this panel. Each call looks the
  // question up afresh, because the one answered earlier is gone; on a timeout the pointer stays
  // null, so callers assert the result.
  const auto ask = [&] {
    gtk_dialog_response(GTK_DIALOG(panel), GTK_RESPONSE_ACCEPT);
    return spinUntil([&] {
      return (question = openDialog(GTK_TYPE_MESSAGE_DIALOG, GTK_WINDOW(panel))) != nullptr;
    });
  };
  ASSERT_TRUE(ask());
  EXPECT_EQ(buttonLabels(question), (std::vector<std::string>{"취소", "바꾸기"}));
  gtk_dialog_response(GTK_DIALOG(question), GTK_RESPONSE_CANCEL);
  EXPECT_TRUE(spinUntil([&] { return !openDialog(GTK_TYPE_MESSAGE_DIALOG); }));
  // Cancelling the question must not count as cancelling the panel: no answer has been delivered,
  // and the very same chooser is still open.
  EXPECT_TRUE(responses.empty());
  EXPECT_EQ(openDialog(GTK_TYPE_FILE_CHOOSER_DIALOG), panel);

  ASSERT_TRUE(ask());
  gtk_dialog_response(GTK_DIALOG(question), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(spinUntil([&] { return !responses.empty(); }));
  // Exactly one answer arrives after two attempts, and it is the sheet's own code rather than
  // GTK's ACCEPT.
  EXPECT_EQ(responses, std::vector<long>{sheet_response::ok});
  EXPECT_EQ(chosen, std::vector<std::filesystem::path>{dir / "보고서.pdf"});
  // It goes once the focus has left it.
  EXPECT_TRUE(spinUntil([&] { return !openDialog(GTK_TYPE_FILE_CHOOSER_DIALOG); }, 3s));
}

TEST_F(DialogTextsTest, AlertsCarryOurOwnButtons) {
  Host host;
  GtkSheets sheets(nullptr);
  const auto sheet = sheets.beginAlert(host, {"알림", "", {}}, [](long, auto) {});
  ASSERT_NE(sheet, nullptr);
  GtkWidget* alert = openDialog(GTK_TYPE_MESSAGE_DIALOG);
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(buttonLabels(alert), std::vector<std::string>{"확인"});
  // The idle callback below takes any visible message dialog, so this alert must be closed first
  // or it could be answered in place of the modal one.
  sheet->end(sheet_response::cancel);

  // The modal alert, answered from inside its own loop.
  test::FakeClock clock;
  test::ManualScheduler scheduler{clock};
  GtkAlerts alerts(scheduler, nullptr);
  std::vector<std::string> shown;
  // Queued before showModal because that call blocks. The callback reruns until the dialog is
  // visible, then answers once and removes itself. It captures nothing, as a C callback requires,
  // so the vector travels through the data pointer.
  g_idle_add(
      [](gpointer data) -> gboolean {
        GtkWidget* modal = openDialog(GTK_TYPE_MESSAGE_DIALOG);
        if (!modal)
          return G_SOURCE_CONTINUE;
        *static_cast<std::vector<std::string>*>(data) = buttonLabels(modal);
        // This answer ends the modal loop. The labels are copied first, since the dialog may not
        // outlive its response.
        gtk_dialog_response(GTK_DIALOG(modal), GTK_RESPONSE_OK);
        return G_SOURCE_REMOVE;
      },
      &shown);
  alerts.showModal("Zindle", "내보내지 못했어요.");
  EXPECT_EQ(shown, std::vector<std::string>{"확인"});
}

} // namespace
} // namespace zindle::dialog_texts_test
