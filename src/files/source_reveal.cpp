/*
 * Shows a file card's source file in the desktop's file manager and answers through the caller's
 * reply. A protected card first obtains a read lease; then the work takes its turn in the store's
 * write queue, where the card's bookmark is read and resolved. A regular file is revealed at once,
 * or after its stale bookmark has been replaced in the store, while a missing bookmark or file
 * leads to connectSource. One SourceRequest carries the lease, window, validity check, ticket and
 * reply through these steps, and it is checked again after slow ones, because the app may lock or
 * the window close meanwhile.
 */
#include "files/source_request.h"

#include "base/failure.h"
#include "storage/attachment_source.h"

#include <algorithm>
#include <sys/stat.h>

namespace zindle {
namespace {

constexpr const char* kFileCardNotFound = "파일 카드를 찾지 못했어요.";
constexpr const char* kSourceRevealReason = "이 보호 파일의 원본 위치를 파일 관리자에서 엽니다.";
constexpr const char* kOpenFromOpenWindow = "열려 있는 파일 창에서 원본 폴더를 열어주세요.";
constexpr const char* kRevealCancelled = "앱이 잠기거나 시간이 지나 폴더 열기를 취소했어요.";
constexpr const char* kReturnToReveal = "앱으로 돌아와 원본 폴더를 다시 열어주세요.";
constexpr double kRequestLifetime = 120;

} // namespace

// Looks only at the ticket, the caller's own check, the application and the window. The lease is
// left out, so that the step after a bookmark is stored can ask for this part alone.
bool FilesController::sourceRequestCheck(const SourceRequest& request) const {
  if (!accessGate().accepts(request.ticket) || !request.sourceValid() ||
      !platform_.application.isActive())
    return false;
  const RequestWindow window = host_.requestWindow(request.parentWindow);
  return window.parent && window.visible && !window.miniaturized &&
         !platform_.application.isHidden();
}

// An ordinary card has no lease and passes this second part.
bool FilesController::sourceRequestAndLeaseCheck(const SourceRequest& request) const {
  return sourceRequestCheck(request) && (!request.lease || reads_.validReadSession(*request.lease));
}

// Compares the revision that read sessions and editors hold with the card's present one, and ends
// those that differ. After a bookmark is stored it must run behind acceptCommittedRevision, or the
// request's own lease would count as changed.
void FilesController::sweepChangedReadSessions() {
  if (!store_.cards)
    return;
  const CardStore& cards = *store_.cards;
  reads_.revokeReadSessions(reads_.readSessions().invalidateChanged(
      [&cards](const std::string& id) { return cards.protectedCards().protectedRevision(id); }));
  protection_.closeChangedProtectedEditors();
}

// Called when the bookmark could not be read with the lease's key; without a lease it does
// nothing.
void FilesController::endUnreadableLease(const SourceRequest& request) {
  // Such a lease would only keep the key in memory.
  if (request.lease)
    reads_.revokeReadSessions(reads_.readSessions().invalidateLease(*request.lease));
}

void FilesController::revealSourceFileCommand(const Json& payload, const ReplyCallback& reply) {
  revealSourceFile(payload, {}, nullptr, reply);
}

void FilesController::revealSourceFile(const Json& payload, ParentWindow parentWindow,
                                       std::function<bool()> sourceValid, ReplyCallback reply) {
  if (!reply)
    return;
  // Calling an empty std::function throws, so a caller without a check gets one that always holds.
  if (!sourceValid)
    sourceValid = [] { return true; };
  const std::optional<FileCard> found = fileCardFor(payload, kFileCardNotFound, reply);
  if (!found)
    return;
  // Both names refer into `found`, which ends with this method. The lambdas below copy the id,
  // since they can run later.
  const std::string& id = found->id;
  const Json& card = found->card;

  // A stale bookmark is renewed in the store: the reveal takes its turn behind what
  // changes the store meanwhile.
  auto reveal = [weak = weakSelf(), id, parentWindow, sourceValid,
                 reply](std::optional<ProtectedReadSessions::Entry> lease) {
    // The weak pointer keeps waiting work from prolonging the controller's life; once it is gone,
    // the work is dropped.
    const auto self = weak.lock();
    if (!self)
      return;
    self->store_.writes->queue(
        [weak, id, parentWindow, sourceValid, reply, lease = std::move(lease)]() mutable {
          const auto self = weak.lock();
          if (!self)
            return;
          // Whatever revealOrConnectSource throws, its user failures included, becomes the reply
          // here. It is given a copy of `reply`, so this one can still be called.
          try {
            self->revealOrConnectSource(id, parentWindow, std::move(lease), sourceValid, reply);
          } catch (...) {
            reply(std::nullopt, errorText(std::current_exception()));
          }
        });
  };
  if (!boolMember(card, "protected"))
    return reveal(std::nullopt);
  // A refused session is answered with its description and nothing is queued.
  reads_.withProtectedReadSession(
      id, kSourceRevealReason, [reply, reveal = std::move(reveal)](ReadSessionResult result) {
        if (auto* failure = std::get_if<Failure>(&result))
          return reply(std::nullopt, failure->description());
        reveal(std::move(std::get<ProtectedReadSessions::Entry>(result)));
      });
}

// Runs inside the write queue. It ends in a throw, which the caller answers, or hands the request
// on to connectSource, the file manager or renewSourceBookmark.
void FilesController::revealOrConnectSource(const std::string& id, ParentWindow parentWindow,
                                            std::optional<ProtectedReadSessions::Entry> lease,
                                            std::function<bool()> sourceValid,
                                            ReplyCallback reply) {
  // Time may have passed in the queue and while the lease was obtained, so the window is looked up
  // now and not at the command.
  const RequestWindow window = host_.requestWindow(parentWindow);
  if (!sourceValid() || !platform_.application.isActive() || !window.parent || !window.visible ||
      window.miniaturized)
    throw userFailure(kOpenFromOpenWindow);
  if (!store_.cards)
    throw userFailure(kFileCardNotFound);

  // Worked out before the lease is moved into the request. A lease with 45 remaining limits the
  // ticket to 45, one with 300 remaining still gives 120.
  const double lifetime = lease
                              ? std::min(kRequestLifetime, reads_.readSessions().remaining(*lease))
                              : kRequestLifetime;
  auto request = std::make_shared<SourceRequest>(
      SourceRequest{id, std::move(lease), std::move(parentWindow), std::move(sourceValid),
                    std::move(reply), accessGate().ticket(lifetime)});

  std::optional<SecretBytes> stored;
  try {
    stored = store_.cards->sourceBookmark(id, request->key());
  } catch (...) {
    endUnreadableLease(*request);
    throw;
  }
  // The flag tells the two cases apart: false when the card has no bookmark, true when it has one
  // that does not lead to a regular file.
  if (!stored)
    return connectSource(request, false);
  AttachmentSource::Resolved resolved;
  try {
    resolved = AttachmentSource::resolve(stored->span(), platform_.fileSystem);
  } catch (...) {
    return connectSource(request, true);
  }
  // A bookmark can resolve to a path where a folder now stands; S_ISREG sends that to the
  // connection as well.
  struct stat info {};
  if (platform_.fileSystem.stat(resolved.url.native(), &info) != 0 || !S_ISREG(info.st_mode))
    return connectSource(request, true);

  // The new bookmark is made before the check below, so that the check also covers the time this
  // takes.
  std::optional<Bytes> renewed;
  if (resolved.stale)
    renewed = AttachmentSource::bookmark(resolved.url, platform_.fileSystem);
  if (!sourceRequestAndLeaseCheck(*request))
    throw userFailure(kRevealCancelled);

  if (!renewed) {
    if (!sourceRequestCheck(*request))
      throw userFailure(kReturnToReveal);
    return platform_.workspace.revealFile(resolved.url, revealReply(request->reply));
  }
  renewSourceBookmark(request, *renewed, resolved.url, kReturnToReveal);
}

void FilesController::renewSourceBookmark(const std::shared_ptr<SourceRequest>& request,
                                          const Bytes& bookmark, const std::filesystem::path& shown,
                                          const char* returnText) {
  // Fetched before the write, because the completion moves this entry to the revision that the
  // write creates.
  std::optional<ProtectedReadSessions::Entry> current;
  if (request->lease)
    current = reads_.currentReadSession(*request->lease);
  // Every way out withdraws what the store change made stale, once: before an
  // error is answered, after the reply on success.
  store_.cards->setSourceBookmark(
      request->cardID, bookmark, request->key(),
      [weak = weakSelf(), request, shown, returnText, current](std::exception_ptr error) {
        const auto self = weak.lock();
        if (!self)
          return;
        if (error) {
          self->sweepChangedReadSessions();
          return request->reply(std::nullopt, errorText(error));
        }
        // Storing a protected card's bookmark seals it anew: the request's lease
        // moves along, its editors (still at the old revision) close in the sweep.
        if (current)
          if (const auto revision =
                  self->store_.cards->protectedCards().protectedRevision(request->cardID))
            self->reads_.readSessions().acceptCommittedRevision(*current, *revision);
        // The new bookmark is already stored at this point, so a refusal gives up only the reveal.
        if (!self->sourceRequestCheck(*request)) {
          self->sweepChangedReadSessions();
          return request->reply(std::nullopt, std::string(returnText));
        }
        self->platform_.workspace.revealFile(shown, revealReply(request->reply));
        self->sweepChangedReadSessions();
      });
}

} // namespace zindle
