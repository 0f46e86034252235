// The web view over WebKitGTK. Each view has its own ephemeral web context (nothing
// is kept on disk) and its own user content manager, so a script message names its
// view by the manager it arrives on. The handler "quovin" is registered with reply
// in the page world. Which frame posted is not reported by WebKitGTK; the frame
// guard extension loaded into the view's web processes keeps every frame other than
// the top frame of the front end's page away from the handler, so a message counts
// as from the top frame only while that guard has reported itself in place (never
// after it failed), and its frame URL is the view's current top-frame URI.
// WebKitViews makes them, finding the extension beside the program, or in the build
// tree when the program runs from there. A prepared engine (context, content manager
// and widget, with its web process already starting on a blank page) goes to the
// next view it makes for the same page.
#pragma once

#include "platform/linux/glib_ptr.h"
#include "platform/web_view.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace zindle {

class WebKitView final : public WebView {
public:
  // What the view answers by itself, in its owner's words: the refusal the frame
  // guard gives a frame kept away from the handler, and the error of a message that
  // no one answered.
  struct Texts {
    std::string refusal;
    std::string controllerGone;
  };

  struct Setup {
    std::filesystem::path extensionsDirectory;
    std::optional<std::filesystem::path> expectedPage;
    Texts texts;
  };

  // What the web process's extension is handed when it starts, and what it reports
  // back about its guard. Connected with the engine, not the view: a prepared
  // engine's process may start, and report, before the view exists; it may also end
  // then, which the view hears of once it has the engine.
  struct ExtensionLink {
    std::filesystem::path directory;
    std::string page;
    std::string refusal;
    bool guardActive = false;
    bool guardFailed = false;
    bool processLost = false; // ended while no view had the engine
  };

  // The engine's objects behind one view: made together, before the view's signals
  // are connected, and destroyed together if no view takes them.
  struct Engine {
    explicit Engine(const Setup& setup);
    ~Engine();
    Engine(Engine&& other) noexcept;
    Engine& operator=(Engine&&) = delete;

    GObjectPtr<WebKitWebContext> context;
    GObjectPtr<WebKitUserContentManager> contentManager;
    GtkWidget* view = nullptr; // owned: one reference of our own
    std::unique_ptr<ExtensionLink> extension;
    std::optional<std::filesystem::path> page; // the setup's expected page
    bool warming = false;                      // its process starts on a blank page
  };

  WebKitView(WebViewDelegate& delegate, const Setup& setup, Engine engine);
  ~WebKitView() override;
  WebKitView(const WebKitView&) = delete;
  WebKitView& operator=(const WebKitView&) = delete;

  void evaluateScript(const std::string& script, std::function<void()> completion) override;
  void evaluateScriptValue(const std::string& script, ValueCompletion completion) override;
  void loadFile(const std::filesystem::path& page) override;
  void replaceUserScript(const std::string& source) override;

  // The WebKitWebView, for the window that shows it.
  GtkWidget* widget() const { return view_; }
  void loadUri(const std::string& uri);
  // Whether the frame guard reported itself in place and has not failed.
  bool frameGuardActive() const { return extension_->guardActive && !extension_->guardFailed; }

  struct Signals;

private:
  WebViewDelegate& delegate_;
  Setup setup_;
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitUserContentManager> contentManager_;
  GtkWidget* view_ = nullptr; // owned: one reference of our own
  std::unique_ptr<ExtensionLink> extension_;
  // The blank page that started the engine's process is let through until a page of
  // the view's own has committed.
  bool warming_ = false;
  std::optional<std::string> waitingUri_; // asked for while the blank page loaded
  unsigned lossTold_ = 0;                 // the idle that tells a prepared engine's loss
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class WebKitViews final : public WebViews {
public:
  explicit WebKitViews(WebKitView::Texts texts = {});

  std::unique_ptr<WebView> makeWebView(WebViewDelegate& delegate,
                                       const std::optional<std::filesystem::path>& page) override;
  void prepare(const std::optional<std::filesystem::path>& page) override;

  const std::filesystem::path& extensionsDirectory() const { return extensions_; }
  // The engine that the next view for its page takes, if one is prepared.
  const WebKitView::Engine* preparedEngine() const { return prepared_ ? &*prepared_ : nullptr; }

private:
  WebKitView::Texts texts_;
  std::filesystem::path extensions_;
  std::optional<WebKitView::Engine> prepared_;
};

} // namespace zindle
