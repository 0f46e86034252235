/*
 * Drives a whole controller over fakes and plays both the page and the user. Commands go in
 * through the fake web view, which also records every script it is asked to run; the questions and
 * events that tests check are read back from that record. Most steps settle the queues before they
 * return, so a test sees their effects at once. The page's answer to a re-mask question is either
 * queued from `remaskAnswer` or kept in `heldRemask` for the test to give later.
 */
#include "support/protected_app.h"

#include "bridge/panel_controller.h"
#include "protection/protected_key.h"
#include "support/page_events.h"

#include <algorithm>

namespace zindle::test {
namespace {

constexpr std::string_view kRemaskPrefix = "window.quovinRemaskReads(";

} // namespace

// Each call gives the same 32 bytes, so cards sealed by `protect` match the key placed in the
// keychain.
SecretBytes protectionKey() {
  return SecretBytes(std::vector<std::uint8_t>(32, 0x42));
}

ProtectedApp::ProtectedApp(const std::function<void(FakePlatform&)>& prepare)
    : AppHarness([&prepare](FakePlatform& fakes) {
        // The key goes in before `prepare` runs, so a test can still replace or remove it.
        fakes.keychain.put(kProtectionKeyService, kProtectionKeyAccount, protectionKey().span());
        if (prepare)
          prepare(fakes);
      }) {
  // The page's own card list: the reveal commands come from it.
  setTheme("pink");
  answerAsThePage();
}

ProtectedApp::~ProtectedApp() = default;

void ProtectedApp::answerAsThePage() {
  web().answerValue = [this](const std::string& script, WebView::ValueCompletion reply) {
    // Scripts other than the re-mask question get a null value, through the main queue and not
    // inside the call.
    if (!script.starts_with(kRemaskPrefix))
      return fakes.mainQueue.async([reply = std::move(reply)] { reply(Json()); });
    if (holdRemask)
      return heldRemask.push_back(std::move(reply));
    // The answer is copied when the question comes; changing `remaskAnswer` later does not alter
    // one already queued.
    fakes.mainQueue.async([reply = std::move(reply), value = remaskAnswer] { reply(value); });
  };
}

void ProtectedApp::relaunch() {
  // The old controller is gone before the new one is made, so two never work over the same fakes.
  app.reset();
  fakes.serialQueues.clear();
  app = std::make_unique<AppDelegate>(fakes.platform());
  app->applicationDidFinishLaunching();
  settle();
  // After this, the checks count only what the page was sent since the launch settled.
  web().evaluated.clear();
  answerAsThePage();
}

void ProtectedApp::protect(const std::string& id, const std::string& value,
                           const std::string& type) {
  // A file card's value is its file name; its attachment a few bytes.
  static const std::vector<std::uint8_t> attachment = {'%', 'P', 'D', 'F'};
  std::optional<CardStore::ByteSpan> bytes;
  if (type == "file")
    bytes = CardStore::ByteSpan(attachment);
  cards().protectedCards().protectCard(
      {{"id", id}, {"type", type}, {"title", "제목 " + id}, {"value", value}}, bytes,
      protectionKey());
  landed();
}

Answers& ProtectedApp::send(const std::string& method, const Json& payload) {
  // Answers are held by pointer, so a returned reference stays valid while later sends grow the
  // list.
  sent.push_back(std::make_unique<Answers>());
  Json body = {{"method", method}, {"payload", payload}};
  body["epoch"] = app->panel().state().stateEpoch;
  web().post(body, sent.back()->handler());
  settle();
  return *sent.back();
}

void ProtectedApp::authenticate() {
  fakes.authenticator.last()->succeed();
  settle();
}

void ProtectedApp::settle() {
  fakes.settle();
}

void ProtectedApp::answerRemask(std::optional<Json> value) {
  if (heldRemask.empty())
    return;
  auto reply = std::move(heldRemask.front());
  // The entry is removed before the reply runs, since replying may lead to another question that
  // is added to the list.
  heldRemask.erase(heldRemask.begin());
  reply(std::move(value));
  settle();
}

bool ProtectedApp::shieldShown() const {
  return fakes.panel()->privacyShieldShown;
}

bool ProtectedApp::dialogOpen() const {
  const FakeAuthenticationContext* context = fakes.authenticator.last();
  return context && context->evaluating();
}

std::vector<Json> ProtectedApp::remaskQuestions() const {
  std::vector<Json> questions;
  for (const std::string& script : web().evaluated) {
    if (!script.starts_with(kRemaskPrefix))
      continue;
    // The prefix and the closing bracket are cut off, so a call with ([1]) leaves [1] to parse.
    questions.push_back(
        parseJson(script.substr(kRemaskPrefix.size(), script.size() - kRemaskPrefix.size() - 1)));
  }
  return questions;
}

int ProtectedApp::heard(const std::string& event) const {
  const std::string plain = "window.dispatchEvent(new Event('" + event + "'))";
  return static_cast<int>(
      std::count_if(web().evaluated.begin(), web().evaluated.end(), [&](const std::string& script) {
        // An event counts in two forms: without details the script must match as a whole, with
        // details its name is looked for in the JSON, written without spaces.
        return script == plain || (script.find("\"name\":\"" + event + "\"") != std::string::npos);
      }));
}

std::vector<Json> ProtectedApp::details(const std::string& event) const {
  return pageEventDetails(web().evaluated, event);
}

} // namespace zindle::test
