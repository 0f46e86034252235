// A controller launched over fakes on an empty store, with its fake web view (the
// scripts the launch ran already cleared) and panel, and a recorder for the answers
// the page gets back.
#pragma once

#include "app/app_delegate.h"
#include "support/fake_platform.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zindle::test {

struct Answer {
  std::optional<Json> result;
  std::optional<std::string> error;
  // The result's JSON text, when it came as text (the result is then that text read).
  std::optional<std::string> text;
};

// Every answer given through its handlers, in order. The handlers take results as
// JSON text too, as the real web view's do.
class Answers {
public:
  ScriptReplyHandler handler();
  const std::vector<Answer>& all() const { return answers_; }
  std::size_t count() const { return answers_.size(); }
  // The one answer; fails the test when there is not exactly one.
  Answer only() const;
  // Told of each answer as it comes.
  std::function<void()> onAnswer;

private:
  std::vector<Answer> answers_;
};

struct AppHarness {
  // `prepare` changes the fakes before the controller is made.
  explicit AppHarness(const std::function<void(FakePlatform&)>& prepare = nullptr);
  ~AppHarness();

  FakeWebView& web() const;
  CardStore& cards() const;
  // Turns the main queue until no store write is in flight and nothing waits for
  // one: at once where writes run in place (`backgroundStoreWrites` off).
  void landed();
  // Stores `theme` as the page's theme setting.
  void setTheme(const std::string& theme);
  // Posts `body` from the top frame of the expected page; the answers so far.
  Answer post(const Json& body);

  FakePlatform fakes;
  std::unique_ptr<AppDelegate> app;
};

} // namespace zindle::test
