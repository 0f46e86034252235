// zindle-driver runs the real application controller over the test fakes and
// speaks JSON lines, so end-to-end scenarios need no display. Each input line is
// one object naming its "op"; each output line is one object: a reply to a posted
// message, a page event the controller sent, the state asked for, or an alert.
// Ops are looked up by name; a new control is one more entry in the table.
#pragma once

#include "app/app_delegate.h"
#include "support/fake_platform.h"
#include "support/fake_update_controller.h"
#include "windows/card_window.h"

#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace zindle::test {

struct DriverOptions {
  std::filesystem::path storage; // the data folder; the store is its "Tindlebox"
  std::optional<std::string> storageKeyHex;
  std::optional<std::string> bundleId;
  int memos = 0; // the store starts with this many memo cards (needs the storage key)
  int clips = 0; // and this many clips in its clipboard history
  // Protected cards: the protection key in the keychain, protected memos in the store
  // (sealed under that key, or of the older unsealed kind without it), the login
  // password the authenticator accepts, and an environment without what protected
  // cards need.
  std::optional<std::string> protectionKeyHex;
  int protectedMemos = 0;
  bool legacyProtectedMemos = false; // unsealed even with a protection key
  std::optional<std::string> loginPassword;
  bool protectionUnavailable = false;
  // The release build's storage key, which older storage folders are sealed under.
  std::optional<std::string> legacyKeyHex;
  // User defaults present at the launch, and the screens' work areas (the first the
  // main one) when given.
  std::map<std::string, double> defaults;
  std::map<std::string, std::string> textDefaults;
  std::optional<std::vector<Rect>> screens;
  // The build's update host; with it the updater starts over a fake update engine.
  std::optional<std::string> updateHost;
  // Where to write the store's sanitized state text each time it differs from the
  // last written as an output line is printed: "N TEXT", N the line's number.
  std::optional<std::filesystem::path> stateLog;
};

class Driver {
public:
  Driver(DriverOptions options, std::ostream& out);
  ~Driver();

  // Launches the controller; false (after printing the alert) when the launch failed.
  bool launch();
  // Runs every line of `in`; the exit status of the program.
  int run(std::istream& in);

private:
  using Op = std::function<void(Json& line)>;

  void print(const Json& line);
  void logState();
  void settle(); // runs everything queued for the main thread
  void reportScript(const std::string& script);
  void expandPlaceholders(Json& message) const;
  std::optional<Json> placeholderValue(const Json& value) const;
  void seedMemos(const std::vector<std::uint8_t>& key,
                 const std::optional<std::vector<std::uint8_t>>& protectionKey);
  void watchAuthentication();

  void post(Json& line);
  void advance(const Json& line);
  void state(const Json& line);
  void pasteboard(const Json& line);
  void application(const Json& line);
  void panel(const Json& line);
  void authenticate(const Json& line);
  void io(const Json& line);
  void protectedKey(const Json& line);
  // Card windows.
  void openWindow(const Json& line);
  void windows(const Json& line);
  void window(const Json& line);
  void saveInWindow(const std::shared_ptr<NativeCardWindow>& window, FakeCardWindowView& view,
                    const Json& line);
  void legacyFolder(const Json& line);
  void importLegacy(const Json& line);
  void chooser(const Json& line);
  void sheets(const Json& line);
  void sheet(const Json& line);
  std::filesystem::path underStorage(const std::string& path) const;
  void orb(const Json& line);
  void screens(const Json& line);
  void defaults(const Json& line);
  void sounds(const Json& line);
  void glass(const Json& line);
  void terminate(const Json& line);
  void page(const Json& line);
  void shield(const Json& line);
  void answerRemask(WebView::ValueCompletion reply);
  void runStorage(const Json& line);
  void system(const Json& line);
  void menus(const Json& line);
  void notifications(const Json& line);
  void clock(const Json& line);
  void http(const Json& line);
  void menu(const Json& line);
  void paste(const Json& line);
  void clips(const Json& line);
  void update(const Json& line);
  // driver_files.cpp: the scratch folder, files and the workspace.
  void addFileOps();
  // driver_native.cpp: the native card list, as the user sees and uses it.
  void addNativeOps();
  // "$tmp/..." in the scratch folder; any other text as it stands.
  std::filesystem::path scratchPath(const std::string& text) const;
  std::string scratchText(const std::filesystem::path& path) const;

  DriverOptions options_;
  std::ostream& out_;
  FakePlatform fakes_;
  std::unique_ptr<AppDelegate> app_;
  std::map<std::string, Op> ops_;
  bool quit_ = false;
  bool ioHeld_ = false;
  int windowsOpened_ = 0;
  std::optional<SecretBytes> legacyKey_;
  std::string previousEpoch_; // the epoch before the store was last replaced
  // How the page answers the quit and update questions, and after how many seconds;
  // and what its quovinRemaskReads returns.
  Json pageQuitAnswer_ = false;
  double pageAnswerDelay_ = 0;
  std::vector<std::unique_ptr<Timer>> pageAnswerTimers_;
  Json pageRemaskAnswer_ = true;
  FakeUpdateController* updateEngine_ = nullptr;
  std::set<std::size_t> httpAnswered_; // the fake HTTP requests answered so far
  std::filesystem::path scratch_;      // "$tmp": a folder in the data folder
  std::unique_ptr<std::ofstream> stateLog_;
  std::size_t printed_ = 0; // output lines so far
  std::string loggedState_; // the state text last written to stateLog_
};

} // namespace zindle::test
