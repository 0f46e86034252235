// A controller launched over fakes with the protection key in the keychain, for the
// tests of read leases, reveals and locking: protected cards are sealed straight
// into its store, commands are posted as the page posts them, the user answers the
// password dialog, and the page answers the re-mask question as a test sets.
#pragma once

#include "support/app_harness.h"

#include <optional>
#include <string>
#include <vector>

namespace zindle::test {

SecretBytes protectionKey();

struct ProtectedApp : AppHarness {
  // What the page answers to quovinRemaskReads: a value (true, false, "true", 1,
  // {} for a promise), nothing for a script that fails (a throw, no function); or
  // held until answerRemask when `holdRemask` is set.
  // `prepare` changes the fakes before the controller is made.
  explicit ProtectedApp(const std::function<void(FakePlatform&)>& prepare = nullptr);
  ~ProtectedApp();

  // Seals a protected memo (or file card) titled "제목 <id>" holding `value`.
  void protect(const std::string& id, const std::string& value = "비밀 값",
               const std::string& type = "text");
  // A new controller over the same folder, as a restart makes it.
  void relaunch();
  // Posts a command from the page and settles; the answers it got so far.
  Answers& send(const std::string& method, const Json& payload = Json::object());
  // The user confirms the password dialog.
  void authenticate();
  // Runs the main queue and the storage queue until both are idle.
  void settle();
  // Answers the oldest held re-mask question with `value`.
  void answerRemask(std::optional<Json> value);

  bool shieldShown() const;
  bool dialogOpen() const;
  int dialogs() const { return static_cast<int>(fakes.authenticator.contexts.size()); }
  // The lists the page was asked to re-mask, in order.
  std::vector<Json> remaskQuestions() const;
  // How many times the page heard `event` ("quovin-lock", ...).
  int heard(const std::string& event) const;
  // The details the page was sent with `event`, in order.
  std::vector<Json> details(const std::string& event) const;

  void answerAsThePage();

  std::optional<Json> remaskAnswer = Json(true);
  bool holdRemask = false;
  std::vector<WebView::ValueCompletion> heldRemask;
  std::vector<std::unique_ptr<Answers>> sent;
};

} // namespace zindle::test
