// The folder chooser over GTK on a real display: modal and transient for the panel,
// which counts it as an attached sheet while it is open, in our words, starting in
// the home folder; the legacy import refuses while it is, and a cancel imports
// nothing; a chosen folder comes back as its path.
#include "app/app_delegate.h"
#include "app/legacy_import_action.h"
#include "bridge/panel_controller.h"
#include "platform/linux/glib_ptr.h"
#include "platform/linux/gtk_file_dialogs.h"
#include "platform/linux/gtk_panel_window.h"
#include "support/fake_platform.h"
#include "support/gui_loop.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

namespace zindle::file_dialogs_test {
namespace {

using test::spinUntil;

// The choosers on screen.
std::vector<GtkWidget*> openChoosers() {
  std::vector<GtkWidget*> found;
  GList* windows = gtk_window_list_toplevels();
  for (GList* at = windows; at; at = at->next)
    if (GTK_IS_FILE_CHOOSER_DIALOG(at->data) && gtk_widget_get_visible(GTK_WIDGET(at->data)))
      found.push_back(GTK_WIDGET(at->data));
  g_list_free(windows);
  return found;
}

// The label of the dialog's button for `response`; GTK's own chooser answers with
// ACCEPT and CANCEL.
std::string responseLabel(GtkWidget* dialog, int response) {
  GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
  const char* label = button ? gtk_button_get_label(GTK_BUTTON(button)) : nullptr;
  return label ? label : "";
}

class FileDialogsTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }
};

TEST_F(FileDialogsTest, TheImportChooserIsModalOnThePanelAndACancelImportsNothing) {
  test::FakePlatform fakes;
  GtkPanelWindows panels(nullptr);
  GtkFileDialogs dialogs;
  fakes.panelWindows = &panels;
  fakes.fileDialogs = &dialogs;
  AppDelegate app(fakes.platform());
  app.applicationDidFinishLaunching();
  auto* panel = dynamic_cast<GtkPanelWindow*>(app.panel().window());
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(spinUntil([&] { return gtk_widget_get_mapped(panel->window()); }));
  const Json before = app.state();
  const std::string epoch = app.panel().state().stateEpoch;
  fakes.web()->evaluated.clear();

  app.legacyImport().importLegacy();
  ASSERT_TRUE(spinUntil([] { return openChoosers().size() == 1; }));
  GtkWidget* chooser = openChoosers().front();
  EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(chooser)));
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(chooser)), GTK_WINDOW(panel->window()));
  // A short title, the instruction inside, and our own buttons whatever the locale.
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(chooser)), "이전 저장소 가져오기");
  GtkWidget* instruction = gtk_file_chooser_get_extra_widget(GTK_FILE_CHOOSER(chooser));
  ASSERT_TRUE(GTK_IS_LABEL(instruction));
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(instruction)), kLegacyChooserMessage);
  EXPECT_EQ(responseLabel(chooser, GTK_RESPONSE_ACCEPT), "가져오기");
  EXPECT_EQ(responseLabel(chooser, GTK_RESPONSE_CANCEL), "취소");
  EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser)),
            GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
  EXPECT_FALSE(gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(chooser)));
  EXPECT_TRUE(panel->hasAttachedSheet());
  // It starts in the home folder, not among recent files.
  EXPECT_TRUE(spinUntil([&] {
    GCharPtr current(gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser)));
    return current && std::filesystem::path(current.get()) == g_get_home_dir();
  }));

  // The menu item again, while the chooser is open; its alert shows a turn later.
  app.legacyImport().importLegacy();
  fakes.mainQueue.runAll();
  ASSERT_EQ(fakes.alerts.shown.size(), 1u);
  EXPECT_EQ(fakes.alerts.shown[0].informative,
            "진행 중인 인증이나 파일 선택을 먼저 완료한 뒤 가져오기를 다시 실행해주세요.");
  EXPECT_EQ(openChoosers().size(), 1u);

  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(spinUntil([&] { return !panel->hasAttachedSheet(); }));
  EXPECT_TRUE(spinUntil([] { return openChoosers().empty(); }));
  EXPECT_EQ(fakes.alerts.shown.size(), 1u);
  EXPECT_TRUE(fakes.web()->evaluated.empty());
  EXPECT_EQ(app.state(), before);
  EXPECT_EQ(app.panel().state().stateEpoch, epoch);
}

TEST_F(FileDialogsTest, AChosenFolderComesBackAsItsPathOnce) {
  struct : PanelWindowDelegate {
    void windowDidResize() override {}
    void windowDidMiniaturize() override {}
    void windowDidDeminiaturize() override {}
    bool windowShouldClose() override { return false; }
  } delegate;
  GtkPanelWindow panel(delegate, nullptr, nullptr, "Zindle", {462, 662});
  panel.makeKeyAndOrderFront();
  test::TempDir temp;
  std::filesystem::create_directory(temp / "이전 폴더");

  std::vector<std::optional<std::filesystem::path>> answers;
  {
    GtkFileDialogs dialogs;
    dialogs.chooseFolder(panel, {"폴더", "폴더를 고르세요", "열기"},
                         [&](auto folder) { answers.push_back(folder); });
    EXPECT_TRUE(answers.empty()) << "never before the call returns";
    ASSERT_TRUE(spinUntil([] { return openChoosers().size() == 1; }));
    GtkWidget* chooser = openChoosers().front();
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), (temp / "이전 폴더").c_str());
    ASSERT_TRUE(spinUntil([&] {
      GCharPtr current(gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser)));
      return current && temp / "이전 폴더" == current.get();
    }));
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(spinUntil([&] { return !answers.empty(); }));
    EXPECT_FALSE(panel.hasAttachedSheet());

    // One left open when the choosers go is closed without an answer.
    dialogs.chooseFolder(panel, {"폴더", "또 하나", "열기"},
                         [&](auto folder) { answers.push_back(folder); });
    ASSERT_TRUE(spinUntil([] { return openChoosers().size() == 1; }));
    EXPECT_TRUE(panel.hasAttachedSheet());
  }
  EXPECT_TRUE(spinUntil([] { return openChoosers().empty(); }));
  EXPECT_FALSE(panel.hasAttachedSheet());
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], temp / "이전 폴더");
}

} // namespace
} // namespace zindle::file_dialogs_test
