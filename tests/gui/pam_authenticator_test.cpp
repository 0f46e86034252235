// PAM through pam_matrix (a test module that checks passwords against a file) and a
// configuration folder of the test's own, the password dialog typed into like a
// user, and the protection key requested through the controller with both.
#include "app/app_delegate.h"
#include "bridge/panel_controller.h"
#include "password_dialog_user.h"
#include "platform/linux/glib_main_queue.h"
#include "platform/linux/pam_authenticator.h"
#include "platform/linux/secret_keychain.h"
#include "protection/protection_controller.h"
#include "support/fake_platform.h"
#include "support/gui_loop.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <pwd.h>
#include <unistd.h>

namespace zindle::pam_authenticator_test {
namespace {

using namespace std::chrono_literals;
using test::awaitPasswordDialog;
using test::openPasswordDialog;
using test::spinUntil;
using test::typeAndConfirm;

// The space matters little to pam_matrix, whose file separates its fields by colons; a colon in
// here would split the password.
constexpr const char* kPassword = "correct horse";
constexpr const char* kReason = "보호 카드를 엽니다.";

// Gives the account name for the password file, since the evaluation checks the user running the
// tests. That user needs a passwd entry, as the result of getpwuid is used directly.
std::string runningUser() {
  return getpwuid(getuid())->pw_name;
}

// What an evaluation answered, from whichever thread it came; a late answer finds
// it still there.
struct Outcome : std::enable_shared_from_this<Outcome> {
  // The callback holds a shared pointer to this object, so a reply that comes after the test let
  // go of its own still writes to live memory. The object must therefore be owned by a shared_ptr;
  // on the stack shared_from_this would throw.
  AuthenticationContext::Reply reply() {
    return [self = shared_from_this()](bool ok, std::optional<Failure> failure) {
      std::lock_guard lock(self->mutex);
      // Counted instead of flagged, so that a second answer to the same evaluation shows up as 2.
      ++self->replies;
      self->success = ok;
      self->error = std::move(failure);
    };
  }
  bool answered() {
    std::lock_guard lock(mutex);
    return replies > 0;
  }
  // Spins until a reply came. The mutex is taken only for each single check, so a reply from
  // another thread can get in between two of them.
  bool await() {
    return spinUntil([this] { return answered(); });
  }
  // Gives 0 both for a success and while nothing has been answered, so tests wait for the answer
  // before they compare codes.
  long code() {
    std::lock_guard lock(mutex);
    return error ? error->code() : 0;
  }

  // Guards the three fields below. Tests read them directly once answered() has seen the reply, as
  // taking the mutex there makes the reply's writes visible.
  std::mutex mutex;
  int replies = 0;
  bool success = false;
  std::optional<Failure> error;
};

// Gives each test a PAM stack of its own: configure() writes the files, the test builds an
// authenticator over the returned folder, and evaluate() starts it with an Outcome to collect the
// reply.
class PamTest : public ::testing::Test {
protected:
  // Needs a display; without one the suite fails here instead of in each dialog.
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }

  // A configuration folder whose file `service` checks passwords with pam_matrix,
  // after a fail delay of `delayMicroseconds` when one is given and after the
  // lines of `before`.
  std::filesystem::path configure(const std::string& service, int delayMicroseconds = 0,
                                  const std::string& before = "") {
    const std::filesystem::path passdb = temp / "passdb";
    // The fields are user, password and service. The service stays "zindle" even when the file is
    // named "other", because that is the name PAM is started with. The temporary stream closes at
    // the end of the statement, so the line is on disk at once.
    std::ofstream(passdb) << runningUser() << ":" << kPassword << ":zindle\n";
    const std::filesystem::path folder = temp / "pam.d";
    std::filesystem::create_directories(folder);
    std::ofstream config(folder / service);
    // The delay is in microseconds: 3'000'000 asks for about three seconds after a failure. The
    // module is optional and only sets the delay; it does not decide the result.
    if (delayMicroseconds > 0)
      config << "auth optional pam_faildelay.so delay=" << delayMicroseconds << "\n";
    // PAM runs the lines from top to bottom, so these modules act before pam_matrix asks for the
    // password. Each line has to bring its own newline.
    config << before;
    // "verbose" makes pam_matrix report its result to the user, which is where the "Authentication
    // failed" the tests look for comes from. The macro is a string literal, joined to its
    // neighbours by the compiler.
    config << "auth required " ZINDLE_PAM_MATRIX " passdb=" << passdb.string() << " verbose\n"
           << "account required " ZINDLE_PAM_MATRIX " passdb=" << passdb.string() << "\n";
    return folder;
  }

  std::shared_ptr<AuthenticationContext> evaluate(PamAuthenticator& pam,
                                                  const std::shared_ptr<Outcome>& outcome) {
    // The reason is set before evaluate(), as the dialog shows it. The context is returned so that
    // the test can invalidate it and ask whether it is authenticated.
    auto context = pam.makeContext();
    context->setLocalizedReason(kReason);
    context->evaluate(nullptr, outcome->reply());
    return context;
  }

  // Both members outlive the authenticators, which are locals of the tests or members of a derived
  // fixture, so the folder and the queue are there until the last worker has been joined.
  test::TempDir temp;
  GLibMainQueue mainQueue;
};

TEST_F(PamTest, TheRightPasswordAuthenticatesUntilInvalidated) {
  PamAuthenticator pam(mainQueue, nullptr, {"zindle", configure("zindle")});
  EXPECT_TRUE(pam.available());
  auto outcome = std::make_shared<Outcome>();
  auto context = evaluate(pam, outcome);
  GtkWidget* dialog = awaitPasswordDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_NE(test::dialogText(dialog).find(kReason), std::string::npos);
  EXPECT_FALSE(context->authenticated());

  typeAndConfirm(dialog, kPassword);
  ASSERT_TRUE(outcome->await());
  EXPECT_TRUE(outcome->success);
  EXPECT_TRUE(context->authenticated());
  // The reply may come before the window has gone, so its closing is waited for separately.
  EXPECT_TRUE(spinUntil([] { return openPasswordDialog() == nullptr; }));

  context->invalidate();
  EXPECT_FALSE(context->authenticated());
  // Invalidating after the answer takes the authentication back without a second reply.
  EXPECT_EQ(outcome->replies, 1);
}

TEST_F(PamTest, ThreeWrongPasswordsFail) {
  PamAuthenticator pam(mainQueue, nullptr, {"zindle", configure("zindle")});
  auto outcome = std::make_shared<Outcome>();
  auto context = evaluate(pam, outcome);
  for (int attempt = 1; attempt <= 3; ++attempt) {
    SCOPED_TRACE(attempt);
    GtkWidget* dialog = awaitPasswordDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(test::passwordEntry(dialog))), "")
        << "the last answer was wiped";
    const std::string text = test::dialogText(dialog);
    // The request to type again belongs to the second and third question only: attempt 1 must not
    // show it, attempts 2 and 3 must.
    EXPECT_EQ(text.find("다시 입력해주세요") != std::string::npos, attempt > 1) << text;
    EXPECT_EQ(text.find("Authentication failed") != std::string::npos, attempt > 1)
        << "PAM's own messages are shown";
    typeAndConfirm(dialog, "wrong");
    // The entry goes insensitive while PAM checks. Waiting for that keeps the next round from
    // taking the question just answered for a new one. The result is not asserted, as a quick
    // check may be over between two polls; after the third attempt no question follows.
    if (attempt < 3)
      spinUntil([&] { return !gtk_widget_get_sensitive(test::passwordEntry(dialog)); }, 1s);
  }
  ASSERT_TRUE(outcome->await());
  EXPECT_FALSE(outcome->success);
  EXPECT_EQ(outcome->code(), authentication_error::failed);
  EXPECT_EQ(outcome->error->description(), "암호가 맞지 않아 인증하지 못했어요.");
  EXPECT_FALSE(context->authenticated());
  EXPECT_TRUE(spinUntil([] { return openPasswordDialog() == nullptr; }));
}

TEST_F(PamTest, EveryWayOfClosingTheDialogCancels) {
  PamAuthenticator pam(mainQueue, nullptr, {"zindle", configure("zindle")});
  // The lambdas capture nothing, so they convert to plain function pointers and fit one table.
  const std::pair<const char*, void (*)(GtkWidget*)> ways[] = {
      {"cancel button",
       [](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CANCEL); }},
      {"Escape", [](GtkWidget* d) { test::sendKey(d, GDK_KEY_Escape); }},
      {"window closed", [](GtkWidget* d) { gtk_window_close(GTK_WINDOW(d)); }},
  };
  for (const auto& [name, close] : ways) {
    SCOPED_TRACE(name);
    auto outcome = std::make_shared<Outcome>();
    auto context = evaluate(pam, outcome);
    GtkWidget* dialog = awaitPasswordDialog();
    ASSERT_NE(dialog, nullptr);
    close(dialog);
    ASSERT_TRUE(outcome->await());
    EXPECT_EQ(outcome->code(), authentication_error::userCancel);
    EXPECT_FALSE(context->authenticated());
    // The next way must not find this round's dialog still open.
    EXPECT_TRUE(spinUntil([] { return openPasswordDialog() == nullptr; }));
  }
}

TEST_F(PamTest, InvalidatingAnswersAtOnceEvenDuringTheFailDelay) {
  PamAuthenticator pam(mainQueue, nullptr, {"zindle", configure("zindle", 3'000'000)});
  {
    auto outcome = std::make_shared<Outcome>();
    auto context = evaluate(pam, outcome);
    ASSERT_NE(awaitPasswordDialog(), nullptr);
    context->invalidate();
    // Checked without spinning: the reply has to come from within invalidate() itself.
    EXPECT_TRUE(outcome->answered()) << "a dialog waiting for the user";
    EXPECT_EQ(outcome->code(), authentication_error::appCancel);
    EXPECT_TRUE(spinUntil([] { return openPasswordDialog() == nullptr; }));
  }
  auto outcome = std::make_shared<Outcome>();
  auto context = evaluate(pam, outcome);
  GtkWidget* dialog = awaitPasswordDialog();
  ASSERT_NE(dialog, nullptr);
  typeAndConfirm(dialog, "wrong");
  test::spinFor(200ms); // PAM is now in its fail delay
  const auto before = std::chrono::steady_clock::now();
  context->invalidate();
  EXPECT_TRUE(outcome->answered());
  // Waiting for the worker would take most of the three-second delay, so one second tells the two
  // apart.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1s) << "the worker is not waited for";
  EXPECT_EQ(outcome->code(), authentication_error::appCancel);
  EXPECT_FALSE(context->authenticated());
  // The authenticator joins the worker when it goes.
}

// The dialog on screen showing `text`, or null.
GtkWidget* awaitDialogShowing(const std::string& text) {
  GtkWidget* dialog = nullptr;
  // The dialog is looked up anew on each poll, so one that opens late or changes its text while
  // open is found too.
  spinUntil([&] {
    dialog = openPasswordDialog();
    return dialog && test::dialogText(dialog).find(text) != std::string::npos;
  });
  return dialog;
}

// Modules that tell the user something and then wait on their own, as a fingerprint
// reader does: pam_echo and a failing pam_exec speak, a sleeping pam_exec waits.
constexpr const char* kFinger = "손가락을 올려 주세요";
// Repeats the text of kFinger, because the tests search the dialog for that constant; change both
// together. "optional" leaves the decision to the pam_matrix line that follows.
constexpr const char* kEchoFinger = "auth optional pam_echo.so 손가락을 올려 주세요\n";
// "quiet" keeps pam_exec from reporting on the command, so these three seconds pass without a
// message or a question.
constexpr const char* kReaderWaits = "auth optional pam_exec.so quiet /bin/sleep 3\n";

TEST_F(PamTest, AMessageWithoutAPromptShowsTheDialogAndCancelEndsIt) {
  // Each case stops PAM at a point where a message is out but no question is. In "text info" the
  // stack is echo, a three-second sleep, then pam_matrix: the finger message has to be on screen
  // while the sleep still runs. The last case has no extra lines and reaches that point by a wrong
  // password and the delay after it.
  const struct {
    const char* name;
    std::string before;
    int delayMicroseconds;
    bool wrongPasswordFirst;
    const char* message;
  } cases[] = {
      {"text info", std::string(kEchoFinger) + kReaderWaits, 0, false, kFinger},
      {"error message", std::string("auth optional pam_exec.so /bin/false\n") + kReaderWaits, 0,
       false, "/bin/false failed: exit code 1"},
      // pam_matrix tells of the wrong password, then PAM holds its fail delay.
      {"fail delay", "", 3'000'000, true, "Authentication failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PamAuthenticator pam(mainQueue, nullptr,
                         {"zindle", configure("zindle", c.delayMicroseconds, c.before)});
    auto outcome = std::make_shared<Outcome>();
    auto context = evaluate(pam, outcome);
    if (c.wrongPasswordFirst) {
      GtkWidget* asking = awaitPasswordDialog();
      ASSERT_NE(asking, nullptr);
      typeAndConfirm(asking, "wrong");
    }
    GtkWidget* dialog = awaitDialogShowing(c.message);
    ASSERT_NE(dialog, nullptr) << "shown while the module waits";
    EXPECT_NE(test::dialogText(dialog).find(kReason), std::string::npos);
    GtkWidget* entry = test::passwordEntry(dialog);
    EXPECT_FALSE(gtk_widget_get_sensitive(entry));
    // The entry is visible only where PAM has already asked once, which here is the fail delay
    // case; in the other two it stays hidden until a question comes.
    EXPECT_EQ(gtk_widget_is_visible(entry), c.wrongPasswordFirst)
        << "no password is asked for before PAM asks";
    GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    EXPECT_FALSE(gtk_widget_is_sensitive(ok));
    GtkWidget* cancel = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(gtk_widget_is_sensitive(cancel));
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(cancel)), "취소");

    // The click is emitted synchronously, so the reply is expected on the next line, without
    // spinning.
    gtk_button_clicked(GTK_BUTTON(cancel));
    EXPECT_TRUE(outcome->answered()) << "the module is not waited for";
    EXPECT_EQ(outcome->code(), authentication_error::userCancel);
    EXPECT_FALSE(context->authenticated());
    EXPECT_TRUE(spinUntil([] { return openPasswordDialog() == nullptr; }));
    // Once the module stops waiting, PAM's next question is refused and the worker
    // ends: the authenticator joins it here.
  }
}

TEST_F(PamTest, AReaderThatGivesUpLeavesThePasswordToType) {
  PamAuthenticator pam(mainQueue, nullptr,
                       {"zindle", configure("zindle", 0,
                                            std::string(kEchoFinger) +
                                                "auth optional pam_exec.so quiet /bin/sleep 2\n")});
  auto outcome = std::make_shared<Outcome>();
  auto context = evaluate(pam, outcome);
  GtkWidget* informing = awaitDialogShowing(kFinger);
  ASSERT_NE(informing, nullptr);
  // While the reader waits the dialog shows its message but does not yet ask for the password.
  EXPECT_EQ(test::dialogText(informing).find("로그인 암호를 입력하세요"), std::string::npos);

  GtkWidget* dialog = awaitPasswordDialog();
  ASSERT_EQ(dialog, informing) << "the same dialog goes on to ask";
  const std::string text = test::dialogText(dialog);
  // The reader's message stays beside the question that follows it.
  EXPECT_NE(text.find(kFinger), std::string::npos) << text;
  EXPECT_NE(text.find("로그인 암호를 입력하세요"), std::string::npos) << text;
  typeAndConfirm(dialog, kPassword);
  ASSERT_TRUE(outcome->await());
  EXPECT_TRUE(outcome->success);
  EXPECT_TRUE(spinUntil([] { return openPasswordDialog() == nullptr; }));
}

TEST_F(PamTest, ServiceFilesDecide) {
  {
    // Without a file of its own the service uses "other".
    PamAuthenticator pam(mainQueue, nullptr, {"zindle", configure("other")});
    EXPECT_TRUE(pam.available());
    auto outcome = std::make_shared<Outcome>();
    auto context = evaluate(pam, outcome);
    GtkWidget* dialog = awaitPasswordDialog();
    ASSERT_NE(dialog, nullptr);
    typeAndConfirm(dialog, kPassword);
    ASSERT_TRUE(outcome->await());
    EXPECT_TRUE(outcome->success);
    EXPECT_TRUE(spinUntil([] { return openPasswordDialog() == nullptr; }));
  }
  // With neither, PAM cannot start.
  std::filesystem::create_directories(temp / "empty");
  // This folder holds no service file at all, so the evaluation must answer by itself, with no
  // dialog opened.
  PamAuthenticator pam(mainQueue, nullptr, {"zindle", temp / "empty"});
  EXPECT_FALSE(pam.available());
  auto outcome = std::make_shared<Outcome>();
  auto context = evaluate(pam, outcome);
  ASSERT_TRUE(outcome->await());
  EXPECT_EQ(outcome->code(), authentication_error::notAvailable);
  // Only the start is compared, since what follows "(PAM " depends on the error.
  EXPECT_TRUE(outcome->error->description().starts_with(
      "이 컴퓨터의 사용자 인증을 사용할 수 없어요. (PAM "));
  EXPECT_EQ(openPasswordDialog(), nullptr);
}

TEST_F(PamTest, TheDialogHandsOverWhatWasTypedAndForgetsIt) {
  PasswordDialog dialog(nullptr, nullptr, kReason);
  // Typed text, nothing for a cancel; nothing at all before an answer.
  std::optional<std::optional<SecretBytes>> answer;
  dialog.ask({"Password: ", {"알림"}, false, false},
             [&](std::optional<SecretBytes> typed) { answer.emplace(std::move(typed)); });
  GtkWidget* window = awaitPasswordDialog();
  ASSERT_EQ(window, dialog.window());
  // Our own label, whatever the locale; PAM's plain password prompt adds nothing.
  EXPECT_NE(test::dialogText(window).find("암호\n"), std::string::npos) << test::dialogText(window);
  EXPECT_EQ(test::dialogText(window).find("Password"), std::string::npos);
  GtkWidget* entry = test::passwordEntry(window);
  EXPECT_FALSE(gtk_entry_get_visibility(GTK_ENTRY(entry)));
  EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(window)));
  typeAndConfirm(window, "s3cret A");
  // A button activated from the keyboard answers once its press has been shown.
  ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }));
  // The outer optional says that an answer came, the inner one whether it was text: after "s3cret
  // A" both hold a value, after Escape only the outer does.
  ASSERT_TRUE(*answer);
  EXPECT_EQ((*answer)->view(), "s3cret A");
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "");

  // Another prompt is shown as PAM words it, beside our label.
  answer.reset();
  dialog.ask({"Verification code: ", {}, true, false},
             [&](std::optional<SecretBytes> typed) { answer.emplace(std::move(typed)); });
  EXPECT_NE(test::dialogText(window).find("Verification code: \n"), std::string::npos);
  EXPECT_NE(test::dialogText(window).find("암호\n"), std::string::npos);
  // A letter is typed before Escape to show that a cancel hands nothing over and still empties the
  // entry.
  test::sendKey(entry, GDK_KEY_x);
  test::sendKey(window, GDK_KEY_Escape);
  ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }));
  EXPECT_FALSE(*answer) << "cancelled";
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "");
  EXPECT_FALSE(gtk_widget_get_visible(window));
}

// The controller over the fakes, but with PAM, the dialog and the real keyring.
class KeyThroughPamTest : public PamTest {
protected:
  void SetUp() override {
    // The authenticator runs on the real GLib queue of PamTest, while the rest of the application
    // uses the queues of the fakes. The overrides have to be in place before platform() is handed
    // to the AppDelegate.
    pam.emplace(mainQueue, nullptr, PamSettings{"zindle", configure("zindle")});
    fakes.keychainOverride = &keychain;
    fakes.authenticatorOverride = &*pam;
    app = std::make_unique<AppDelegate>(fakes.platform());
    app->applicationDidFinishLaunching();
    ASSERT_TRUE(app->store().cards);
  }

  void ask() {
    app->protection().withProtectedKey(
        kReason, [this](KeyResult result) { results.push_back(std::move(result)); });
  }
  // Drives both sides at once: spinning serves the dialog and PAM, and each poll drains the fake
  // main queue and the first serial queue, so that work passed from one to the other moves on
  // until a result is there. The launch must have made a serial queue already.
  bool settle() {
    return spinUntil([this] {
      fakes.mainQueue.runAll();
      fakes.serialQueues.front()->runAll();
      return !results.empty();
    });
  }

  // Members are destroyed from the bottom up: the application goes before the authenticator, the
  // keychain and the fakes it was given pointers to.
  test::FakePlatform fakes;
  SecretKeychain keychain{std::chrono::seconds(20)};
  std::optional<PamAuthenticator> pam;
  std::unique_ptr<AppDelegate> app;
  std::vector<KeyResult> results;
};

TEST_F(KeyThroughPamTest, TheTypedPasswordOpensTheKeyringsKey) {
  ask();
  GtkWidget* dialog = awaitPasswordDialog();
  ASSERT_NE(dialog, nullptr);
  typeAndConfirm(dialog, kPassword);
  ASSERT_TRUE(settle());
  ASSERT_EQ(results.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<SecretBytes>(results[0]))
      << std::get<Failure>(results[0]).description();
  // Reads the item again, past the controller, to show that the key handed out is the one the
  // keyring holds.
  const KeychainRead stored = keychain.copyItem(kProtectionKeyService, kProtectionKeyAccount);
  ASSERT_EQ(stored.status, keychain_status::success);
  EXPECT_TRUE(std::get<SecretBytes>(results[0]) == *stored.data);
  EXPECT_EQ(stored.data->size(), 32u);
}

TEST_F(KeyThroughPamTest, HidingThePanelDuringTheDialogClosesIt) {
  ask();
  ASSERT_NE(awaitPasswordDialog(), nullptr);
  app->panel().hideInfo();
  // No settle() comes before this: hiding the panel has to deliver the failure at once.
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(std::get<Failure>(results[0]).description(),
            "앱 창을 닫거나 숨겨 인증을 취소했어요. 앱을 열고 다시 시도해주세요.");
  EXPECT_TRUE(spinUntil([] { return openPasswordDialog() == nullptr; }));
  // Gives a late answer from the cancelled evaluation time to arrive and run; the request must
  // still have been answered just once.
  test::spinFor(100ms);
  fakes.mainQueue.runAll();
  EXPECT_EQ(results.size(), 1u);
}

} // namespace
} // namespace zindle::pam_authenticator_test
