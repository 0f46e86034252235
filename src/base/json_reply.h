// The answer owed to whoever asked for something: a result (possibly nothing) and no
// error text, or no result and the error text. Whoever answers calls it exactly once.
//
// A handler may also take a result as compact JSON text already written (toJsonText's
// form), so a large result that was serialized once for other uses (the published
// state) is neither built as a value nor serialized again on its way to the page.
#pragma once

#include "base/json.h"

#include <concepts>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace zindle {

class JsonReply {
public:
  using Answer = std::function<void(std::optional<Json> result, std::optional<std::string> error)>;
  // `jsonText` is valid only during the call; a handler that keeps it copies it.
  using TextAnswer = std::function<void(const std::string& jsonText)>;

  JsonReply() = default;
  JsonReply(std::nullptr_t) {}
  template <typename F>
  requires(!std::same_as<std::remove_cvref_t<F>, JsonReply> &&
           std::is_invocable_v<F&, std::optional<Json>, std::optional<std::string>>)
      JsonReply(F answer)
      : answer_(std::move(answer)) {}
  JsonReply(Answer answer, TextAnswer textAnswer)
      : answer_(std::move(answer)), textAnswer_(std::move(textAnswer)) {}

  void operator()(std::optional<Json> result, std::optional<std::string> error) const {
    answer_(std::move(result), std::move(error));
  }

  // Whether answerJsonText may be called in place of an answer with a result.
  bool takesJsonText() const { return static_cast<bool>(textAnswer_); }
  // Answers with the result whose compact JSON text is `jsonText`. Only when
  // takesJsonText().
  void answerJsonText(const std::string& jsonText) const { textAnswer_(jsonText); }

  explicit operator bool() const { return static_cast<bool>(answer_); }

  // This reply, with `first` run before whichever answer it gives.
  JsonReply precededBy(std::function<void()> first) const {
    Answer answer = [first, answer = answer_](std::optional<Json> result,
                                              std::optional<std::string> error) {
      first();
      answer(std::move(result), std::move(error));
    };
    if (!textAnswer_)
      return JsonReply(std::move(answer), nullptr);
    return JsonReply(std::move(answer), [first, text = textAnswer_](const std::string& jsonText) {
      first();
      text(jsonText);
    });
  }

private:
  Answer answer_;
  TextAnswer textAnswer_;
};

} // namespace zindle
