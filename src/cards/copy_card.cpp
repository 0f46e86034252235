#include "app/app_delegate.h"

#include "cards/memo_selection.h"

namespace zindle {
namespace {

constexpr const char* kMemoNotFound = "메모를 찾을 수 없어요.";
constexpr const char* kCardChanged = "카드가 변경됐어요. 내용을 다시 선택해 복사해주세요.";

} // namespace

void AppDelegate::copyCard(const Json& payload,
                           [[maybe_unused]] const std::function<bool()>& sourceValid,
                           const ReplyCallback& reply) {
  const std::optional<std::string> id = stringMember(payload, "id");
  const std::optional<Json> card = id ? store_.cards->card(*id) : std::nullopt;
  if (!card || stringMember(*card, "type") != "text")
    return reply(std::nullopt, std::string(kMemoNotFound));
  const bool isProtected = boolMember(*card, "protected");
  // The key alone, whatever its value, asks for part of a revealed protected memo.
  if (member(payload, "selection") && !isProtected)
    return reply(std::nullopt, std::string(kCardChanged));
  // Protected memos are copied only under a read lease, which needs the protection
  // key.
  if (isProtected)
    return reply(std::nullopt, std::string(kProtectedCardsUnavailableText));

  const std::string memo = stringMember(*card, "value").value_or("");
  reply(copyPlainText(MemoCopySelection::text(memo, nullptr)), std::nullopt);
}

bool AppDelegate::copyPlainText(const std::string& text) {
  const bool written = platform_.pasteboard.writeString(text);
  // The count read now is our own copy, which the history must not take in;
  // whatever the write gave.
  companions_.clipboardObserver.ignoreOwnChange(platform_.pasteboard.changeCount());
  return written;
}

} // namespace zindle
