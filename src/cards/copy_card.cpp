/*
 * Copies text to the pasteboard along two routes. Ordinary memos and the page's own text go
 * through copyPlainText, which also tells the host to ignore the resulting change. Protected memos
 * need a read lease, either from withProtectedReadSession for the whole memo or from the session
 * already open for a selection; both end in copyUnderLease, which opens the card, cuts the text
 * and hands it to copyProtected. The lease is checked before the opening and again after the cut.
 */
#include "cards/cards_controller.h"

#include "base/failure.h"
#include "cards/memo_selection.h"

namespace zindle {
namespace {

constexpr const char* kMemoNotFound = "메모를 찾을 수 없어요.";
constexpr const char* kCardChanged = "카드가 변경됐어요. 내용을 다시 선택해 복사해주세요.";
constexpr const char* kSelectionTimeOver = "내용 보기 시간이 끝났어요. 다시 선택해 복사해주세요.";
constexpr const char* kCopyLocked = "보호 내용이 잠겨 복사를 취소했어요.";
constexpr const char* kCopyTimeOver = "내용 보기 시간이 끝났어요.";
constexpr const char* kCopyRefusal = "복사할 내용이 너무 커요.";
// The largest text "copy" accepts, in UTF-8 bytes.
constexpr std::size_t kMaxCopiedTextBytes = 999'999;
constexpr const char* kCopyReason =
    "보호 내용을 클립보드에 복사합니다. 최대 30초 뒤 앱이 복사한 내용을 지웁니다.";

} // namespace

void CardsController::copyCard(const Json& payload, const std::function<bool()>& sourceValid,
                               const ReplyCallback& reply) {
  const std::optional<std::string> id = stringMember(payload, "id");
  const std::optional<Json> card = id ? store_.cards->card(*id) : std::nullopt;
  if (!card || stringMember(*card, "type") != "text")
    return reply(std::nullopt, std::string(kMemoNotFound));
  const bool isProtected = boolMember(*card, "protected");
  // The key alone, whatever its value, asks for part of a revealed protected memo.
  const bool selection = member(payload, "selection") != nullptr;
  // An ordinary memo has no lease to match, so a selection on it means the card is no longer the
  // protected one the caller was showing.
  if (selection && !isProtected)
    return reply(std::nullopt, std::string(kCardChanged));
  if (!isProtected) {
    const std::string memo = stringMember(*card, "value").value_or("");
    // Null asks for the whole memo. A pasteboard that refuses the write is answered with false,
    // not with an error text, and a card without a "value" copies as empty text.
    return reply(copyPlainText(MemoCopySelection::text(memo, nullptr)), std::nullopt);
  }

  if (!selection)
    return reads_.withProtectedReadSession(
        *id, kCopyReason,
        [weak = weakSelf(), payload, sourceValid, reply](ReadSessionResult result) {
          // The failure comes before the lock, so a failed read keeps its own text even when the
          // controller is gone.
          if (const auto* failure = std::get_if<Failure>(&result))
            return reply(std::nullopt, failure->description());
          const auto self = weak.lock();
          if (!self)
            return reply(std::nullopt, std::string(kCopyLocked));
          self->copyUnderLease(payload, std::get<ProtectedReadSessions::Entry>(result), sourceValid,
                               reply);
        });

  // A selection is copied only under the very lease its caller shows the memo with,
  // and never asks for an authentication.
  reads_.revokeReadSessions(reads_.readSessions().expire());
  const std::optional<std::string> leaseID = stringMember(payload, "leaseID");
  const std::optional<std::string> revision = store_.cards->protectedCards().protectedRevision(*id);
  std::optional<ProtectedReadSessions::Entry> lease;
  if (leaseID && revision)
    lease = reads_.readSessions().entry(*id, revision, application_.isActive(),
                                        reads_.readWindowAvailable());
  // A lease is looked up only when `leaseID` is present, so the dereference is reached with a
  // value. Another lease on the same card does not do: with "a" sent and "b" open, the copy is
  // refused.
  if (!lease || lease->leaseID != *leaseID)
    return reply(std::nullopt, std::string(kSelectionTimeOver));
  copyUnderLease(payload, *lease, sourceValid, reply);
}

void CardsController::copyUnderLease(const Json& payload, const ProtectedReadSessions::Entry& lease,
                                     const std::function<bool()>& sourceValid,
                                     const ReplyCallback& reply) {
  // An empty `sourceValid` counts as an asker that is gone. This runs first because the wait for
  // authentication may have outlasted both the asker and the lease.
  if (!(sourceValid && sourceValid()) || !reads_.validReadSession(lease))
    return reply(std::nullopt, std::string(kCopyLocked));
  // Declared outside the try so that the cut text outlives the opened card and can still be wiped
  // if the second lease check fails.
  std::string text;
  try {
    const SecretBytes* key = lease.key.get();
    if (!key)
      throw userFailure(kCopyLocked);
    std::optional<ProtectedCard> opened;
    try {
      opened.emplace(store_.cards->protectedCards().readProtected(lease.cardID, *key));
    } catch (...) {
      // A lease whose card does not open would only keep the key in memory.
      reads_.revokeReadSessions(reads_.readSessions().invalidateLease(lease));
      throw;
    }
    std::string memo = stringMember(opened->card, "value").value_or("");
    try {
      // Without a "selection" member this is null and gives the whole memo. A selection that no
      // longer fits throws, so `memo` is wiped on that path as well as on the normal one.
      text = MemoCopySelection::text(memo, member(payload, "selection"));
    } catch (...) {
      wipeString(memo);
      throw;
    }
    wipeString(memo);
  } catch (...) {
    // A missing key, a card that does not open and a refused selection all arrive here and become
    // the one error answer.
    return reply(std::nullopt, errorText(std::current_exception()));
  }
  // The envelope's opening and the cut took time: the lease is asked once more.
  if (!reads_.validReadSession(lease)) {
    wipeString(text);
    return reply(std::nullopt, std::string(kCopyTimeOver));
  }
  reads_.copyProtected(text, &lease);
  wipeString(text);
  reply(Json(true), std::nullopt);
}

void CardsController::copyCardCommand(const Json& payload, const ReplyCallback& reply) {
  copyCard(
      payload, [] { return true; }, reply);
}

void CardsController::copyCommand(const Json& payload, const ReplyCallback& reply) {
  const Json* text = member(payload, "text");
  // The size counts bytes, not characters: 333,333 Hangul syllables of three bytes each make
  // 999,999 and still pass, one more is refused. The type check must come first, since get_ref
  // throws on a value that is not a string.
  if (!text || !text->is_string() ||
      text->get_ref<const std::string&>().size() > kMaxCopiedTextBytes)
    return reply(std::nullopt, std::string(kCopyRefusal));
  reply(copyPlainText(text->get_ref<const std::string&>()), std::nullopt);
}

bool CardsController::copyPlainText(const std::string& text) {
  const bool written = pasteboard_.writeString(text);
  // The count read now is our own copy, which the history must not take in;
  // whatever the write gave.
  host_.ignoreOwnClipboardChange(pasteboard_.changeCount());
  return written;
}

} // namespace zindle
