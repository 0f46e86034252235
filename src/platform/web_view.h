// WebView is the panel's web view as the controllers see it: it runs scripts in the
// loaded page and holds the one user script that runs before the page's own. The
// page talks back through the script-message handler "quovin" (with reply), and
// asks before every navigation; both reach the WebViewDelegate, on the main thread.
// The platform says where a message came from (the view, whether from the top frame,
// and the frame's URL); deciding whether to act on it is the delegate's job.
// WebViews makes the views: each one private to the process (no cookies, storage or
// cache kept), never able to open a second view by itself.
#pragma once

#include "base/json.h"
#include "base/json_reply.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zindle {

class WebView;

// The reply to one script message: a result (possibly nothing) and no error text, or
// no result and the error text with which the page's promise is rejected. A result
// may come as its JSON text.
using ScriptReplyHandler = JsonReply;

// One message posted to "quovin". A body the platform could not read as JSON (a
// function, undefined, text that is not valid Unicode) arrives as a discarded value.
struct ScriptMessage {
  const WebView* webView = nullptr;
  bool mainFrame = false;
  std::optional<std::string> frameUrl;
  Json body;
};

enum class NavigationType { linkActivated, other };

struct NavigationAction {
  std::optional<std::string> url;
  NavigationType type = NavigationType::other;
};

enum class NavigationPolicy { cancel, allow };

class WebViewDelegate {
public:
  virtual ~WebViewDelegate() = default;

  // Every message must be answered through `replyHandler` exactly once, now or later.
  virtual void userContentController(const ScriptMessage& message,
                                     ScriptReplyHandler replyHandler) = 0;
  // Decided at once, for the top frame and every subframe alike.
  virtual NavigationPolicy decidePolicyForNavigation(const NavigationAction& action) = 0;
  // The page asked for a new window. None is ever made; the delegate may react.
  virtual void createWebView(const NavigationAction& action) = 0;
  // The process that ran the page ended (killed, out of memory, crashed): the view is
  // empty, and answers owed to the page go nowhere, until something is loaded again.
  virtual void webProcessTerminated() = 0;
  // The top frame finished loading a page (the first, or one loaded again).
  virtual void webViewDidFinishLoad() {}
};

class WebView {
public:
  virtual ~WebView() = default;

  // Runs `script` in the top frame of the loaded page. `completion`, when given, runs
  // later on the main thread once the script has run without an error; after an
  // error (no page loaded, an exception) it never runs.
  virtual void evaluateScript(const std::string& script, std::function<void()> completion) = 0;

  // What a script ended with: a Boolean, number or string as itself, null for null
  // and undefined, and an empty object for anything else (objects, arrays, functions,
  // promises: only their kind is told). Nothing when the script failed (no page
  // loaded, an exception).
  using ValueCompletion = std::function<void(std::optional<Json> value)>;
  // Runs `script` as evaluateScript does; `completion` runs exactly once, later, on
  // the main thread, with the script's value.
  virtual void evaluateScriptValue(const std::string& script, ValueCompletion completion) = 0;

  // Loads the local file `page`, an absolute path, into the top frame.
  virtual void loadFile(const std::filesystem::path& page) = 0;

  // Removes every user script and installs `source`, injected at document start in
  // the top frame only. It takes effect at the next page load.
  virtual void replaceUserScript(const std::string& source) = 0;
};

class WebViews {
public:
  virtual ~WebViews() = default;

  // A new view whose messages and navigation questions go to `delegate`, which must
  // outlive it. `page` (links resolved) is the one page whose top frame may reach
  // the handler; without it no frame may.
  virtual std::unique_ptr<WebView>
  makeWebView(WebViewDelegate& delegate, const std::optional<std::filesystem::path>& page) = 0;

  // Starts the web engine and its web process ahead of the next view for `page`,
  // since both are slow to start, so that the caller can have other work done
  // meanwhile; the next makeWebView for the same page takes what this made. A view is
  // the same without it, but that a process that ended before the view took the
  // engine is the view's loss: it reports webProcessTerminated on a later turn.
  virtual void prepare(const std::optional<std::filesystem::path>& page) { (void)page; }
};

} // namespace zindle
