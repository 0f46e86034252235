// Application is the running desktop application as the controllers see it: whether
// it is active or hidden, and the request to quit. A quit request first asks the
// ApplicationDelegate; a delegate that answers `later` gives its real answer through
// replyToApplicationShouldTerminate once it knows.
#pragma once

namespace zindle {

enum class TerminateReply { now, cancel, later };

class ApplicationDelegate {
public:
  virtual ~ApplicationDelegate() = default;

  // Once, on the main thread, when the main loop has started.
  virtual void applicationDidFinishLaunching() = 0;

  virtual TerminateReply applicationShouldTerminate() { return TerminateReply::now; }
  // Once, as the application ends, whether or not a quit request went before.
  virtual void applicationWillTerminate() {}
  // The whole application was hidden; Linux desktops never hide one.
  virtual void applicationDidHide() {}

  // The application was started again while it runs. True lets the platform bring
  // its active window forward; false means the delegate showed what it wanted.
  virtual bool applicationShouldHandleReopen() { return true; }

  // On the main thread, once the input focus has settled in or outside the
  // application's windows: focus moving between its own windows changes nothing.
  virtual void applicationDidBecomeActive() {}
  virtual void applicationDidResignActive() {}
};

class Application {
public:
  virtual ~Application() = default;

  // True while one of the application's windows has the input focus.
  virtual bool isActive() const = 0;
  virtual bool isHidden() const = 0;

  // Asks to quit; the delegate decides when.
  virtual void terminate() = 0;
  // The delegate's answer to a quit request it answered `later`; ignored otherwise.
  virtual void replyToApplicationShouldTerminate(bool quit) = 0;

  // While held, the delegate is told nothing of a start again, a quit request from
  // outside or a change of activation, though the main loop turns: the launch holds
  // them while it waits on a worker. Once released, what came meanwhile is told in a
  // later turn.
  virtual void holdEvents(bool held) { (void)held; }
};

} // namespace zindle
