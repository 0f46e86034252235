/*
 * Scripts and loads are recorded at once, while default answers go through the main queue, so a
 * test has to turn that queue before a completion runs. Page messages take the other way, straight
 * to the delegate. The factory copies its settings into each view as it makes it, so later changes
 * to them don't reach that view.
 */
#include "support/fake_web_view.h"

#include <utility>

namespace zindle::test {

void FakeWebView::evaluateScript(const std::string& script, std::function<void()> completion) {
  evaluated.push_back(script);
  if (events)
    events->push_back("web.evaluate");
  if (onEvaluate)
    onEvaluate(script);
  // While evaluations fail, this completion is dropped and never called.
  if (failEvaluations || !completion)
    return;
  queue_.async([completion = std::move(completion)] { completion(); });
}

void FakeWebView::evaluateScriptValue(const std::string& script, ValueCompletion completion) {
  evaluated.push_back(script);
  if (events)
    events->push_back("web.evaluate");
  if (onEvaluate)
    onEvaluate(script);
  if (answerValue && !failEvaluations)
    return answerValue(script, std::move(completion));
  // An empty optional reports failure; a JSON null stands for a script that gave undefined.
  std::optional<Json> value;
  if (!failEvaluations)
    value = Json();
  queue_.async(
      [completion = std::move(completion), value = std::move(value)] { completion(value); });
}

void FakeWebView::loadFile(const std::filesystem::path& page) {
  loaded.push_back(page);
  if (events)
    events->push_back("web.load");
}

void FakeWebView::replaceUserScript(const std::string& source) {
  // Copied into the kept string, as the real view copies it into its own.
  userScripts.resize(1);
  userScripts.front().assign(source);
  ++userScriptReplacements;
  if (events)
    events->push_back("web.userScript");
}

void FakeWebView::terminateWebProcessLater() {
  // The view may be destroyed before this turn comes. Its `alive_` then goes with it, the lock
  // fails, and neither `this` nor the delegate is touched.
  queue_.async([this, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.lock())
      delegate_.webProcessTerminated();
  });
}

void FakeWebView::post(Json body, ScriptReplyHandler reply, bool mainFrame,
                       std::optional<std::string> url) {
  ScriptMessage message{this, mainFrame, url ? std::move(url) : std::optional(pageUrl),
                        std::move(body)};
  delegate_.userContentController(message, std::move(reply));
}

void FakeWebViews::prepare(const std::optional<std::filesystem::path>& page) {
  prepared.push_back(page);
}

std::unique_ptr<WebView>
FakeWebViews::makeWebView(WebViewDelegate& delegate,
                          const std::optional<std::filesystem::path>& page) {
  pages.push_back(page);
  auto view = std::make_unique<FakeWebView>(delegate, queue_);
  // The exchange clears the flag, so one setting loses one process at most. Only the page prepared
  // last is compared.
  if (std::exchange(losePreparedProcess, false) && !prepared.empty() && prepared.back() == page)
    view->terminateWebProcessLater();
  view->pageUrl = pageUrl;
  view->events = events;
  view->onEvaluate = onEvaluate;
  view->answerValue = answerValue;
  made.push_back(view.get());
  return view;
}

} // namespace zindle::test
