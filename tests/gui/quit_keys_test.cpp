// Ctrl+Q typed through the X test extension into the real panel, with the real page
// and menus in a GtkApplication: over an unsaved edit Zindle stays, says why and
// keeps the text; over a clean page the application is told to quit.
#include "app/app_delegate.h"
#include "bridge/panel_controller.h"
#include "platform/linux/gtk_menus.h"
#include "platform/linux/gtk_panel_window.h"
#include "platform/linux/webkit_web_view.h"
#include "support/fake_platform.h"
#include "support/gui_loop.h"
#include "support/page_script.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
// X11 after the test framework: its macros name things the framework uses.
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace zindle::quit_keys_test {
namespace {

using test::evaluate;
using test::spinUntil;
using test::waitFor;

class QuitKeysTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }

  QuitKeysTest()
      : application_(gtk_application_new("com.vormex.zindle.quitkeys", G_APPLICATION_NON_UNIQUE)),
        panels_(application_), menus_(application_) {
    g_application_register(G_APPLICATION(application_), nullptr, nullptr);
    fakes_.bundle.resources = test::appResources();
    fakes_.soundClips.resources = test::appResources();
    fakes_.launcherWindows.resources = test::appResources();
    fakes_.webViews = &views_;
    fakes_.panelWindows = &panels_;
    fakes_.menus = &menus_;
  }
  ~QuitKeysTest() override { g_object_unref(application_); }

  // Types Ctrl+Q with the pointer over the panel (an X server without a window
  // manager gives the keys to the window under the pointer).
  void typeQuit(const GtkPanelWindow& panel) {
    Display* x = gdk_x11_get_default_xdisplay();
    int left = 0, top = 0;
    gdk_window_get_origin(gtk_widget_get_window(panel.window()), &left, &top);
    XTestFakeMotionEvent(x, -1, left + 200, top + 300, CurrentTime);
    const KeyCode control = XKeysymToKeycode(x, XK_Control_L);
    const KeyCode q = XKeysymToKeycode(x, XK_q);
    XTestFakeKeyEvent(x, control, True, CurrentTime);
    XTestFakeKeyEvent(x, q, True, CurrentTime);
    XTestFakeKeyEvent(x, q, False, CurrentTime);
    XTestFakeKeyEvent(x, control, False, CurrentTime);
    XFlush(x);
  }

  // Turns the loop and the fakes' queues until the application has its answer.
  bool answered(std::size_t count) {
    return spinUntil([&] {
      fakes_.mainQueue.runAll();
      for (auto* queue : fakes_.serialQueues)
        queue->runAll();
      return fakes_.application.terminateReplies.size() >= count;
    });
  }

  test::FakePlatform fakes_;
  GtkApplication* application_;
  WebKitViews views_;
  GtkPanelWindows panels_;
  GtkMenus menus_;
};

TEST_F(QuitKeysTest, CtrlQAsksThePageFirst) {
  auto app = std::make_unique<AppDelegate>(fakes_.platform());
  fakes_.application.delegate = app.get();
  app->applicationDidFinishLaunching();
  ASSERT_TRUE(app->panel().state().web);
  GtkWidget* view = dynamic_cast<WebKitView&>(*app->panel().state().web).widget();
  const auto& panel = dynamic_cast<const GtkPanelWindow&>(*app->panel().state().window);
  ASSERT_TRUE(waitFor(view, "typeof window.quovinPrepareToQuit === 'function'"));
  ASSERT_TRUE(spinUntil([&] { return gtk_widget_get_mapped(panel.window()); }));

  evaluate(view, "(document.getElementById('new-card').click(),"
                 " document.getElementById('editor-value').value = '아직 저장 안 함',"
                 " document.getElementById('editor').dispatchEvent(new Event('input')), true)");
  typeQuit(panel);
  ASSERT_TRUE(answered(1)) << "Ctrl+Q reached the application";
  EXPECT_EQ(fakes_.application.terminateReplies.back(), false);
  EXPECT_TRUE(waitFor(view, "document.getElementById('notice').textContent === "
                            "'작성 중인 내용을 저장하거나 취소한 뒤 종료해 주세요.'"));
  EXPECT_EQ(evaluate(view, "document.getElementById('editor-value').value"),
            Json("아직 저장 안 함"));

  evaluate(view, "(document.getElementById('editor-cancel').click(), true)");
  typeQuit(panel);
  ASSERT_TRUE(answered(2));
  EXPECT_EQ(fakes_.application.terminateReplies.back(), true);
  fakes_.application.delegate = nullptr;
}

} // namespace
} // namespace zindle::quit_keys_test
