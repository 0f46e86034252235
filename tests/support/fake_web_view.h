// A web view without a page. It records the scripts it is asked to run and the user
// script it holds, runs evaluation completions on the main queue (the next turn, as
// the real one answers later), and can be told to fail evaluations. A test posts
// page messages through it as the page would. FakeWebViews makes them.
#pragma once

#include "platform/main_queue.h"
#include "platform/web_view.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zindle::test {

class FakeWebView : public WebView {
public:
  FakeWebView(WebViewDelegate& delegate, MainQueue& queue) : delegate_(delegate), queue_(queue) {}

  void evaluateScript(const std::string& script, std::function<void()> completion) override;
  void evaluateScriptValue(const std::string& script, ValueCompletion completion) override;
  void loadFile(const std::filesystem::path& page) override;
  void replaceUserScript(const std::string& source) override;

  // Posts `body` to "quovin" as the frame `url` of this view would.
  void post(Json body, ScriptReplyHandler reply, bool mainFrame = true,
            std::optional<std::string> url = std::nullopt);
  // The page's process ends, as when it is killed.
  void terminateWebProcess() { delegate_.webProcessTerminated(); }
  // The same, told on the next turn of the main queue (while the view still lives).
  void terminateWebProcessLater();
  // The page finished loading.
  void finishLoad() { delegate_.webViewDidFinishLoad(); }
  // The file URL of the page the bridge expects, the default frame URL of `post`.
  std::string pageUrl;

  std::vector<std::filesystem::path> loaded;
  std::vector<std::string> evaluated;
  std::vector<std::string> userScripts; // what is installed now
  int userScriptReplacements = 0;
  bool failEvaluations = false;
  std::vector<std::string>* events = nullptr; // "web.load", "web.evaluate", "web.userScript"
  std::function<void(const std::string&)> onEvaluate;
  // Answers evaluateScriptValue in place of the default, which is null (undefined)
  // on the next turn of the main queue, or a failure while evaluations fail. It may
  // keep `reply` and answer later.
  std::function<void(const std::string& script, ValueCompletion reply)> answerValue;

private:
  WebViewDelegate& delegate_;
  MainQueue& queue_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class FakeWebViews : public WebViews {
public:
  explicit FakeWebViews(MainQueue& queue) : queue_(queue) {}

  std::unique_ptr<WebView> makeWebView(WebViewDelegate& delegate,
                                       const std::optional<std::filesystem::path>& page) override;
  void prepare(const std::optional<std::filesystem::path>& page) override;

  // The views made, in order; each lives as long as whoever received it keeps it.
  std::vector<FakeWebView*> made;
  // The page each was told is its own.
  std::vector<std::optional<std::filesystem::path>> pages;
  // The pages engines were prepared for, in order.
  std::vector<std::optional<std::filesystem::path>> prepared;
  // The prepared engine's process ends before a view takes it: the next view made
  // for its page reports the loss on the next turn, as the real one does.
  bool losePreparedProcess = false;
  // Given to every view made from now on.
  std::string pageUrl;
  std::vector<std::string>* events = nullptr;
  std::function<void(const std::string&)> onEvaluate;
  std::function<void(const std::string&, WebView::ValueCompletion)> answerValue;

private:
  MainQueue& queue_;
};

} // namespace zindle::test
