// Messages the page posts to the bridge, as JSON text the web view hands over, on
// one controller with an ordinary and a protected card. An object whose "epoch" is
// "current" gets the controller's state epoch, so that saves are not all refused
// as stale; a password dialog a message opened is confirmed.
#include "bridge/panel_controller.h"
#include "cards/cards_controller.h"
#include "fuzz_input.h"
#include "support/protected_app.h"

#include <cstdlib>
#include <memory>

using namespace zindle;

namespace {

test::ProtectedApp& app() {
  static test::ProtectedApp* made = [] {
    auto* app = new test::ProtectedApp();
    app->cards().upsertUnprotected(
        {{"id", "memo"}, {"type", "text"}, {"title", "메모"}, {"value", "내용"}});
    app->protect("secret");
    app->settle();
    return app;
  }();
  return *made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  test::ProtectedApp& harness = app();
  Json body(Json::value_t::discarded);
  try {
    body = parseJson(fuzz::grownInput(fuzz::textOf(data, size)));
  } catch (const Failure&) {
  }
  if (body.is_object() && body.value("epoch", Json()) == "current")
    body["epoch"] = harness.app->panel().state().stateEpoch;

  // An answer may come after this input, while a later one runs.
  const auto answers = std::make_shared<int>(0);
  harness.web().post(
      std::move(body),
      ScriptReplyHandler([answers](std::optional<Json>, std::optional<std::string>) { ++*answers; },
                         [answers](const std::string&) { ++*answers; }));
  harness.settle();
  if (harness.dialogOpen())
    harness.authenticate();
  // Answered once at most, however the command went.
  if (*answers > 1)
    std::abort();
  return 0;
}
