/*
 * Hosts a page in a WebKitGTK view and connects it to a WebViewDelegate. An Engine builds the
 * context, content manager and view; a WebKitView takes these over, adds its own signal handlers
 * and passes messages, navigations, finished loads and process losses to the delegate. WebKitViews
 * can prepare an engine early on a blank page, so that the web process already runs when
 * makeWebView() needs it; the first real load then waits for the blank one. The ExtensionLink
 * moves by pointer from engine to view and carries what the web process reported about its frame
 * guard.
 */
#include "platform/linux/webkit_web_view.h"

#include "base/file_url.h"
#include "platform/bundle.h"

#include <webkit2/webkit2.h>

#include <system_error>
#include <utility>

namespace zindle {
namespace {

constexpr const char* kHandlerName = "quovin";
constexpr const char* kGuardMessage = "zindle.frame-guard";
constexpr const char* kGuardFailedMessage = "zindle.frame-guard-failed";
constexpr const char* kBlankPage = "about:blank";

// One message's WebKit reply. It answers exactly once: with what the handler gives,
// or, when every copy of the handler is dropped unanswered, with the text of a
// controller that went away, so the page's promise never hangs.
class PendingReply {
public:
  // Takes references of its own, because the answer may come long after the signal that delivered
  // the reply has returned.
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context, std::string goneText)
      : reply_(webkit_script_message_reply_ref(reply)), context_(retained(context)),
        goneText_(std::move(goneText)) {}
  ~PendingReply() {
    if (!answered_)
      webkit_script_message_reply_return_error_message(reply_, goneText_.c_str());
    webkit_script_message_reply_unref(reply_);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  // An error wins over a result, and with neither the page's promise resolves to undefined. Calls
  // after the first are ignored.
  void answer(const std::optional<Json>& result, const std::optional<std::string>& error) {
    if (answered_)
      return;
    // Set before any of the ways out below, so that the destructor never sends a second reply.
    answered_ = true;
    if (error)
      return webkit_script_message_reply_return_error_message(reply_, error->c_str());
    if (!result)
      return returnValue(GObjectPtr<JSCValue>(jsc_value_new_undefined(context_.get())));
    // A reveal's answer is revealed text: once JavaScriptCore has its own copy, ours
    // is wiped.
    SecretString text;
    // A value that cannot be serialised rejects the page's promise with the exception's text
    // instead of throwing into the handler's caller.
    try {
      text = toSecretJsonText(*result);
    } catch (const std::exception& e) {
      return webkit_script_message_reply_return_error_message(reply_, e.what());
    }
    returnJsonText(text.c_str());
    wipeMemory(text.data(), text.size());
  }

  // For text that is JSON already: nothing is serialised, and the caller's string is left unwiped.
  void answerJsonText(const std::string& text) {
    if (answered_)
      return;
    answered_ = true;
    returnJsonText(text.c_str());
  }

private:
  void returnJsonText(const char* text) {
    GObjectPtr<JSCValue> value(jsc_value_new_from_json(context_.get(), text));
    if (JSCException* exception = jsc_context_get_exception(context_.get())) {
      // Copied before the exception is cleared, since the context owns it and clearing may free
      // it.
      const std::string message = jsc_exception_get_message(exception);
      jsc_context_clear_exception(context_.get());
      return webkit_script_message_reply_return_error_message(reply_, message.c_str());
    }
    if (!value)
      value.reset(jsc_value_new_undefined(context_.get()));
    returnValue(std::move(value));
  }

  void returnValue(GObjectPtr<JSCValue> value) {
    webkit_script_message_reply_return_value(reply_, value.get());
  }

  WebKitScriptMessageReply* reply_;
  GObjectPtr<JSCContext> context_;
  std::string goneText_;
  bool answered_ = false;
};

// A value that gives no JSON text, or text that does not parse, becomes a discarded Json, which
// the receiver can tell from an ordinary null.
Json bodyOf(JSCValue* value) {
  GCharPtr json(jsc_value_to_json(value, 0));
  // Serialising can run page code that throws, and a cyclic object throws as well. An exception
  // left here would later be taken by returnJsonText(), which looks at the same context, for a
  // failure of its own.
  if (JSCContext* context = jsc_value_get_context(value))
    jsc_context_clear_exception(context);
  if (!json)
    return Json(Json::value_t::discarded);
  try {
    return parseJson(json.get());
  } catch (const std::exception&) {
    return Json(Json::value_t::discarded);
  }
}

// Without an action or an address the url stays as constructed; only a clicked link changes the
// type.
NavigationAction actionOf(WebKitNavigationAction* action) {
  NavigationAction result;
  if (!action)
    return result;
  if (WebKitURIRequest* request = webkit_navigation_action_get_request(action)) {
    const char* uri = webkit_uri_request_get_uri(request);
    if (uri && *uri)
      result.url = uri;
  }
  if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED)
    result.type = NavigationType::linkActivated;
  return result;
}

// With ZINDLE_REPORT_FIRST_MESSAGE set, the first message of any page is announced on
// standard error, once per process, so the start can be timed from outside
// (bench/startup_bench.cpp).
void reportFirstMessage() {
  static bool reported = false;
  if (reported)
    return;
  reported = true;
  if (g_getenv("ZINDLE_REPORT_FIRST_MESSAGE"))
    g_printerr("zindle: first page message\n");
}

// Travels through WebKit as the user data of one evaluation. The weak pointer expires when the
// view is destroyed, which tells evaluated() not to run the completion.
struct Evaluation {
  std::function<void()> completion;
  std::weak_ptr<bool> alive;
};

// Answered even when the view has gone meanwhile: the caller is owed its answer.
struct ValueEvaluation {
  WebView::ValueCompletion completion;
};

// Numbers arrive as doubles, whole ones too. Whatever is no scalar, such as an array or a
// function, becomes an empty object, and its contents are not read.
Json jsonOfValue(JSCValue* value) {
  if (jsc_value_is_boolean(value))
    return jsc_value_to_boolean(value) != FALSE;
  if (jsc_value_is_number(value))
    return jsc_value_to_double(value);
  if (jsc_value_is_string(value)) {
    GCharPtr text(jsc_value_to_string(value));
    return std::string(text ? text.get() : "");
  }
  if (jsc_value_is_null(value) || jsc_value_is_undefined(value))
    return Json();
  return Json::object();
}

} // namespace

// The C callbacks for GLib and WebKit, nested here to reach the view's private members. Their data
// pointer differs: handlers that must work before a view exists get the ExtensionLink, the others
// the WebKitView, and the two evaluation callbacks the heap object made for their call. Connecting
// one with the wrong pointer would still compile.
struct WebKitView::Signals {
  static void initializeExtensions(WebKitWebContext* context, gpointer data) {
    const auto* link = static_cast<const ExtensionLink*>(data);
    webkit_web_context_set_web_extensions_directory(context, link->directory.string().c_str());
    webkit_web_context_set_web_extensions_initialization_user_data(
        context, g_variant_new("(ss)", link->page.c_str(), link->refusal.c_str()));
  }

  // Handles the two guard reports and leaves other messages to WebKit by returning FALSE. A lost
  // process clears guardActive, but neither termination handler clears guardFailed.
  static gboolean userMessage(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
    auto* link = static_cast<ExtensionLink*>(data);
    const char* name = webkit_user_message_get_name(message);
    if (g_strcmp0(name, kGuardMessage) == 0)
      link->guardActive = true;
    else if (g_strcmp0(name, kGuardFailedMessage) == 0)
      link->guardFailed = true;
    else
      return FALSE;
    return TRUE;
  }

  static gboolean scriptMessage(WebKitUserContentManager*, JSCValue* value,
                                WebKitScriptMessageReply* reply, gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    reportFirstMessage();
    // Both lambdas below share this one reply. When the last copy of them goes without an answer,
    // its destructor sends the controllerGone text.
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value),
                                                  self->setup_.texts.controllerGone);
    ScriptMessage message;
    message.webView = self;
    // WebKit does not name the posting frame, so this rests on the guard's reports, and frameUrl
    // is the view's own address rather than a frame's.
    message.mainFrame = self->frameGuardActive();
    if (const char* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(self->view_)))
      message.frameUrl = uri;
    message.body = bodyOf(value);
    self->delegate_.userContentController(
        message,
        ScriptReplyHandler(
            [pending](std::optional<Json> result, std::optional<std::string> error) {
              // Answer first and wipe after: answer() reads the very tree that is wiped, a copy
              // this lambda owns.
              pending->answer(result, error);
              if (result)
                wipeJson(*result);
            },
            [pending](const std::string& jsonText) { pending->answerJsonText(jsonText); }));
    // TRUE tells WebKit that the reply is taken care of, even if it is sent only later.
    return TRUE;
  }

  // Returning TRUE claims the decision, so each branch that does so must first use or ignore it;
  // otherwise the navigation would hang.
  static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                               WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      const NavigationAction action =
          actionOf(webkit_navigation_policy_decision_get_navigation_action(
              WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
      // The engine's own blank page goes through: the view's first page waits for it
      // to finish, and a refused one never would.
      if (self->warming_ && action.url == kBlankPage) {
        // Holds only while warming: once a real page has committed, a move to about:blank is put
        // to the delegate like any other.
        webkit_policy_decision_use(decision);
        return TRUE;
      }
      if (self->delegate_.decidePolicyForNavigation(action) == NavigationPolicy::allow)
        webkit_policy_decision_use(decision);
      else
        webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      // Refused here, so "create" is never reached for it.
      self->delegate_.createWebView(
          actionOf(webkit_navigation_policy_decision_get_navigation_action(
              WEBKIT_NAVIGATION_POLICY_DECISION(decision))));
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      break; // WebKit's own rule: what cannot be shown is ignored
    }
    return FALSE;
  }

  static void terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    // The next process must report its own guard before any message counts as
    // from the top frame.
    self->extension_->guardActive = false;
    // The blank page went with the process: the next load goes at once, never to
    // wait for a finish that cannot come.
    self->warming_ = false;
    // The waiting address is dropped, not sent; whether to load again is left to the delegate.
    self->waitingUri_.reset();
    // Told last, so that a load the delegate starts from within this call finds the state already
    // reset and is not held back.
    self->delegate_.webProcessTerminated();
  }

  // A prepared engine's process that ends before a view takes the engine.
  static void preparedTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    // No delegate exists yet, so the loss is only noted in the link, where the WebKitView
    // constructor picks it up.
    auto* link = static_cast<ExtensionLink*>(data);
    link->guardActive = false;
    link->processLost = true;
  }

  // The loss of a prepared engine's process, told once its view is in place.
  static gboolean tellPreparedLoss(gpointer data) {
    auto* view = static_cast<WebKitView*>(data);
    // Cleared before the delegate is called, so that a view destroyed from there or later does not
    // remove a source that ends by itself here.
    view->lossTold_ = 0;
    view->delegate_.webProcessTerminated();
    return G_SOURCE_REMOVE;
  }

  // Takes a prepared view from its blank page to the first real one. If loadUri() is called while
  // about:blank still loads, the address waits; the blank page's FINISHED sends it, its own
  // COMMITTED ends the warming, and its own FINISHED reaches the delegate. The blank page's finish
  // is never reported.
  static void loadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    // A prepared engine's blank page is no page of ours.
    const bool blank = g_strcmp0(webkit_web_view_get_uri(view), kBlankPage) == 0;
    if (event == WEBKIT_LOAD_COMMITTED && !blank)
      self->warming_ = false;
    if (event != WEBKIT_LOAD_FINISHED)
      return;
    if (!blank)
      return self->delegate_.webViewDidFinishLoad();
    // The exchange empties the slot, so a later finish of a blank page does not load the address
    // again.
    if (std::optional<std::string> uri = std::exchange(self->waitingUri_, std::nullopt))
      webkit_web_view_load_uri(view, uri->c_str());
  }

  static GtkWidget* create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    static_cast<WebKitView*>(data)->delegate_.createWebView(actionOf(action));
    // Null tells WebKit that no new view was made.
    return nullptr;
  }

  // The completion runs only if the script succeeded and the view still exists; in other cases it
  // is dropped without a word. The unique_ptr frees the evaluation on each path.
  static void evaluated(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Evaluation> evaluation(static_cast<Evaluation*>(data));
    GErrorOut error;
    GObjectPtr<JSCValue> value(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source),
                                                                          result, error.receive()));
    if (error || evaluation->alive.expired() || !evaluation->completion)
      return;
    evaluation->completion();
  }

  // Unlike evaluated(), it reports a failed script too, as nullopt.
  static void evaluatedValue(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<ValueEvaluation> evaluation(static_cast<ValueEvaluation*>(data));
    GErrorOut error;
    GObjectPtr<JSCValue> value(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source),
                                                                          result, error.receive()));
    if (error || !value)
      return evaluation->completion(std::nullopt);
    evaluation->completion(jsonOfValue(value.get()));
  }
};

// Builds a view that works without a delegate. The handlers get the address of the heap-allocated
// ExtensionLink, not of the Engine, so they stay valid when the engine is moved or its parts pass
// to a WebKitView.
WebKitView::Engine::Engine(const Setup& setup)
    : context(webkit_web_context_new_ephemeral()),
      contentManager(webkit_user_content_manager_new()),
      extension(std::make_unique<ExtensionLink>(ExtensionLink{
          setup.extensionsDirectory, setup.expectedPage ? setup.expectedPage->string() : "",
          setup.texts.refusal})),
      page(setup.expectedPage) {
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "javascript-can-open-windows-automatically", FALSE, "enable-tabs-to-links", TRUE,
      "allow-file-access-from-file-urls", FALSE, "allow-universal-access-from-file-urls", FALSE,
      "enable-developer-extras", FALSE, nullptr);
  view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(),
                                 "user-content-manager", contentManager.get(), "settings", settings,
                                 nullptr));
  g_object_unref(settings);
  // A new widget's reference is floating; sinking it makes the engine an owner, which the
  // destructor balances with its unref.
  g_object_ref_sink(view);
  const GdkRGBA clear = {0, 0, 0, 0};
  webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &clear);
  // Before the first load, which starts the web process and with it the extension.
  g_signal_connect(context.get(), "initialize-web-extensions",
                   G_CALLBACK(Signals::initializeExtensions), extension.get());
  g_signal_connect(view, "user-message-received", G_CALLBACK(Signals::userMessage),
                   extension.get());
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(Signals::preparedTerminated),
                   extension.get());
}

// view is a raw pointer and has to be nulled in the source, whose destructor would otherwise
// destroy the widget now owned here. The signal handlers need no change, because the link they
// point to does not move.
WebKitView::Engine::Engine(Engine&& other) noexcept
    : context(std::move(other.context)), contentManager(std::move(other.contentManager)),
      view(std::exchange(other.view, nullptr)), extension(std::move(other.extension)),
      page(std::move(other.page)), warming(other.warming) {}

WebKitView::Engine::~Engine() {
  if (!view)
    return;
  // Disconnected before the widget is destroyed, so that no signal sent on the way down reaches
  // the link, which is freed after this body.
  g_signal_handlers_disconnect_by_data(view, extension.get());
  g_signal_handlers_disconnect_by_data(context.get(), extension.get());
  gtk_widget_destroy(view);
  g_object_unref(view);
}

// Takes the engine by value and empties it, so the engine's destructor then does nothing. The
// delegate is kept by reference and must outlive the view.
WebKitView::WebKitView(WebViewDelegate& delegate, const Setup& setup, Engine engine)
    : delegate_(delegate), setup_(setup), context_(std::move(engine.context)),
      contentManager_(std::move(engine.contentManager)),
      view_(std::exchange(engine.view, nullptr)), extension_(std::move(engine.extension)),
      warming_(engine.warming) {
  // Connected before the handler is registered, so that no message can arrive unheard. The detail
  // after "::" must stay the same as kHandlerName, or messages would not reach scriptMessage().
  g_signal_connect(contentManager_.get(), "script-message-with-reply-received::quovin",
                   G_CALLBACK(Signals::scriptMessage), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(contentManager_.get(),
                                                                         kHandlerName, nullptr);

  g_signal_connect(view_, "decide-policy", G_CALLBACK(Signals::decidePolicy), this);
  g_signal_connect(view_, "create", G_CALLBACK(Signals::create), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(Signals::terminated), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(Signals::loadChanged), this);
  // From here terminated() answers for a lost process. Only this one handler of the link goes:
  // userMessage() stays connected, since the guard reports are still needed.
  g_signal_handlers_disconnect_by_func(
      view_, reinterpret_cast<gpointer>(Signals::preparedTerminated), extension_.get());
  // A prepared process that ended took its blank page along: the page loads at once,
  // and the loss counts as the page's, told a turn later, once the view is in place.
  if (std::exchange(extension_->processLost, false)) {
    warming_ = false;
    lossTold_ = g_idle_add(Signals::tellPreparedLoss, this);
  }
}

// Cuts each path back into this object before the widget goes: the idle call, the pending
// evaluations and the signals. Handlers were connected with two different data pointers, this and
// the link, so the view is disconnected for both.
WebKitView::~WebKitView() {
  if (lossTold_ != 0)
    g_source_remove(lossTold_);
  *alive_ = false;
  // Dropping the flag expires the weak pointers held by pending evaluations, whose completions are
  // then skipped.
  alive_.reset();
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(view_, extension_.get());
  g_signal_handlers_disconnect_by_data(contentManager_.get(), this);
  g_signal_handlers_disconnect_by_data(context_.get(), extension_.get());
  webkit_user_content_manager_unregister_script_message_handler(contentManager_.get(),
                                                                kHandlerName);
  // Destroying takes the widget out of its container, and the unref then gives up the reference
  // sunk by the engine.
  gtk_widget_destroy(view_);
  g_object_unref(view_);
}

void WebKitView::evaluateScript(const std::string& script, std::function<void()> completion) {
  // Freed by evaluated(), which runs when WebKit completes the call, whether the script succeeds
  // or fails.
  auto* evaluation = new Evaluation{std::move(completion), alive_};
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view_), script.c_str(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      Signals::evaluated, evaluation);
}

// No liveness flag goes along, so the completion may run after the view is gone and must not rely
// on it.
void WebKitView::evaluateScriptValue(const std::string& script, ValueCompletion completion) {
  auto* evaluation = new ValueEvaluation{std::move(completion)};
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view_), script.c_str(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      Signals::evaluatedValue, evaluation);
}

// Removes all user scripts of this content manager, so at most the latest source is in place. It
// is injected at document start: a page already loaded does not see the change until its next
// load.
void WebKitView::replaceUserScript(const std::string& source) {
  webkit_user_content_manager_remove_all_scripts(contentManager_.get());
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(contentManager_.get(), script);
  webkit_user_script_unref(script);
}

void WebKitView::loadFile(const std::filesystem::path& page) {
  loadUri(fileUrlOf(page));
}

void WebKitView::loadUri(const std::string& uri) {
  // A load asked for while the blank page still loads would be lost to it: it goes
  // once the blank page has finished.
  if (warming_ && webkit_web_view_is_loading(WEBKIT_WEB_VIEW(view_))) {
    // Only the latest address is kept: asked for A and then B during the blank load, the view
    // loads just B.
    waitingUri_ = uri;
    return;
  }
  // An older address still waiting must not replace this load when the blank page's finish
  // arrives.
  waitingUri_.reset();
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view_), uri.c_str());
}

WebKitViews::WebKitViews(WebKitView::Texts texts) : texts_(std::move(texts)) {
  std::error_code error;
  // With the error code given, a failed read does not throw but leaves an empty path, which is
  // passed on as it is.
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  extensions_ =
      resolveResourcesDirectory(executable, ZINDLE_INSTALL_BINDIR, ZINDLE_INSTALL_WEB_EXTENSIONS,
                                ZINDLE_BUILD_WEB_EXTENSIONS);
}

std::unique_ptr<WebView>
WebKitViews::makeWebView(WebViewDelegate& delegate,
                         const std::optional<std::filesystem::path>& page) {
  const WebKitView::Setup setup{extensions_, page, texts_};
  // Taken out of the slot whether it fits or not, so an engine for another page is destroyed on
  // return and prepare() can make a new one. Two absent pages count as equal.
  std::optional<WebKitView::Engine> prepared = std::exchange(prepared_, std::nullopt);
  // An engine prepared for another page has told its extension the wrong page.
  if (!prepared || prepared->page != page)
    return std::make_unique<WebKitView>(delegate, setup, WebKitView::Engine(setup));
  return std::make_unique<WebKitView>(delegate, setup, std::move(*prepared));
}

// Keeps at most one engine, and the first page wins: after prepare(A), prepare(B) does nothing,
// and makeWebView() for B then discards A's engine and builds its own.
void WebKitViews::prepare(const std::optional<std::filesystem::path>& page) {
  if (prepared_)
    return;
  prepared_.emplace(WebKitView::Setup{extensions_, page, texts_});
  // The web process starts with the first load; the view's own page replaces this.
  prepared_->warming = true;
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(prepared_->view), kBlankPage);
}

} // namespace zindle
