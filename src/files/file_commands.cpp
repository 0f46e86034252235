/*
 * Carries out preview and export of file attachments. Both commands enter fileAction, which finds
 * the card and reads the attachment, directly for a plain card or through a read session for a
 * protected one. A preview then goes to the host, while an export opens a save panel, writes on
 * the io queue and answers on the main queue. Since time passes between these stages, the
 * requesting window, the lease and the access ticket are tested again along the way.
 */
#include "files/files_controller.h"

#include "base/failure.h"
#include "files/export_folder.h"
#include "files/secure_export.h"

#include <openssl/crypto.h>

#include <algorithm>

namespace zindle {
namespace {

constexpr const char* kAttachmentNotFound = "첨부파일을 찾을 수 없어요.";
constexpr const char* kNoAttachment = "첨부파일이 없어요.";
constexpr const char* kSourceClosed = "보호 창이 닫혀 파일 요청을 취소했어요.";
constexpr const char* kLeaseEnded = "내용 보기 시간이 끝났어요. 다시 인증해주세요.";
constexpr const char* kExportFromOpenWindow = "열려 있는 파일 창에서 다시 내보내기를 눌러주세요.";
constexpr const char* kExportCancelled = "앱이 잠겨 내보내기를 취소했어요.";
constexpr const char* kPublicationCancelled = "앱이 잠기거나 시간이 지나 내보내기를 취소했어요.";
constexpr const char* kPreviewReason = "보호 파일을 앱 안에서 미리봅니다.";
constexpr const char* kExportReason = "보호 파일을 암호화되지 않은 사본으로 내보냅니다.";
constexpr const char* kDefaultExportName = "첨부파일";
constexpr const char* kExportTitle = "내보내기";
constexpr const char* kExportMessage = "선택한 위치에 암호화되지 않은 사본을 저장합니다. 이 사본은 "
                                       "앱 잠금이나 삭제로 회수되지 않습니다.";
// The upper limit for an export's ticket, counted from before the save panel opens, so the time
// spent in the panel uses it up.
constexpr double kExportLifetime = 120;
constexpr const char* kExported = "내보냈어요: ";

} // namespace

void FilesController::previewFileCommand(const Json& payload, const ReplyCallback& reply) {
  fileAction(payload, false, {}, nullptr, reply);
}

void FilesController::exportFileCommand(const Json& payload, const ReplyCallback& reply) {
  fileAction(payload, true, {}, nullptr, reply);
}

// Plain and protected cards differ in how the bytes are obtained and meet again in proceed. A
// plain card passes no session, which later steps take to mean that there is no lease to check.
void FilesController::fileAction(const Json& payload, bool exportFile, ParentWindow parentWindow,
                                 std::function<bool()> sourceValid, ReplyCallback reply) {
  if (!reply)
    return;
  if (!sourceValid)
    sourceValid = [] { return true; };
  // On failure fileCardFor has already replied, so returning without a word here keeps it to one
  // answer.
  const std::optional<FileCard> found = fileCardFor(payload, kAttachmentNotFound, reply);
  if (!found)
    return;
  const std::string& id = found->id;
  const Json& card = found->card;

  // The attachment is in hand: what asked must still stand, and a lease still hold.
  auto proceed = [weak = weakSelf(), exportFile, parentWindow, sourceValid,
                  reply](Json card, SecretBytes data,
                         std::optional<ProtectedReadSessions::Entry> session) mutable {
    const auto self = weak.lock();
    if (!self)
      return;
    // For a protected card this runs after the read session has answered, by which time the window
    // that asked may be gone.
    if (!sourceValid())
      return reply(std::nullopt, std::string(kSourceClosed));
    if (session && !self->reads_.validReadSession(*session))
      return reply(std::nullopt, std::string(kLeaseEnded));
    if (!exportFile) {
      self->host_.presentCard(card, std::move(data), false, std::move(session));
      return reply(Json(true), std::nullopt);
    }
    self->exportAttachment(std::move(card), std::move(data), parentWindow, std::move(session),
                           std::move(sourceValid), std::move(reply));
  };

  if (!boolMember(card, "protected")) {
    std::optional<CardStore::AttachmentRead> read;
    try {
      read = store_.cards->readAttachment(id);
    } catch (...) {
      return reply(std::nullopt, errorText(std::current_exception()));
    }
    // SecretBytes takes the contents before the ordinary buffer is cleansed; the other way round
    // it would receive wiped bytes.
    SecretBytes data(read->data);
    OPENSSL_cleanse(read->data.data(), read->data.size());
    return proceed(std::move(read->card), std::move(data), std::nullopt);
  }

  reads_.withProtectedReadSession(
      id, exportFile ? kExportReason : kPreviewReason,
      [weak = weakSelf(), id, reply,
       proceed = std::move(proceed)](ReadSessionResult result) mutable {
        // The failure case must leave first, because std::get below throws if the result does not
        // hold a lease.
        if (auto* failure = std::get_if<Failure>(&result))
          return reply(std::nullopt, failure->description());
        const auto self = weak.lock();
        if (!self || !self->store_.cards)
          return;
        auto& lease = std::get<ProtectedReadSessions::Entry>(result);
        const SecretBytes* key = lease.key.get();
        if (!key)
          return reply(std::nullopt, std::string(kLeaseEnded));
        std::optional<ProtectedCard> opened;
        try {
          opened.emplace(self->store_.cards->protectedCards().readProtected(id, *key));
        } catch (...) {
          // A lease whose card does not open would only keep the key.
          self->reads_.revokeReadSessions(self->reads_.readSessions().invalidateLease(lease));
          return reply(std::nullopt, errorText(std::current_exception()));
        }
        if (!opened->attachment)
          return reply(std::nullopt, std::string(kNoAttachment));
        SecretBytes data = std::move(*opened->attachment);
        // The lease travels on with the data, so that the preview or export can test it again and
        // tie its sheet to it.
        proceed(opened->card, std::move(data), std::move(lease));
      });
}

// Runs in three stages: checks and panel setup now, the completion once the user answers, and the
// write on the io queue. Each path that ends in a reply ends in a single one.
void FilesController::exportAttachment(Json card, SecretBytes data, ParentWindow parentWindow,
                                       std::optional<ProtectedReadSessions::Entry> session,
                                       std::function<bool()> sourceValid, ReplyCallback reply) {
  const RequestWindow window = host_.requestWindow(parentWindow);
  // The panel needs a visible parent window that is not miniaturized, in an active application. A
  // missing parent is refused here too, which makes the dereference at beginSavePanel valid.
  if (!sourceValid() || !platform_.application.isActive() || !window.parent || !window.visible ||
      window.miniaturized)
    return reply(std::nullopt, std::string(kExportFromOpenWindow));

  // The ticket must not outlast the lease: with 45 left on the session the lifetime is 45, with
  // 500 left it is 120.
  const double lifetime = session
                              ? std::min(kExportLifetime, reads_.readSessions().remaining(*session))
                              : kExportLifetime;
  const AccessGate::Ticket ticket = accessGate().ticket(lifetime);

  SavePanelOptions options;
  const std::optional<std::string> name = stringMember(card, "value");
  options.name = exportFileName(name ? *name : std::string(), kDefaultExportName);
  options.title = kExportTitle;
  options.message = kExportMessage;
  options.directory =
      exportStartFolder(files_.lastExportFolder, platform_.folders, platform_.fileSystem);
  // The suggested name has been copied into the options by now, and nothing below reads the card,
  // so its contents need not wait in memory for the user's answer.
  wipeJson(card);

  // Everything the answer and the write test again, on the main thread.
  auto allowed = [weak = weakSelf(), ticket, session, sourceValid] {
    // Called when the panel is answered and again from the write. It tests all conditions anew and
    // holds the controller weakly, so a controller that has gone counts as a refusal.
    const auto self = weak.lock();
    return self && self->accessGate().accepts(ticket) && sourceValid() &&
           self->platform_.application.isActive() &&
           (!session || self->reads_.validReadSession(*session));
  };

  // The sheet owns this completion; the completion knows the sheet only weakly.
  auto panel = std::make_shared<std::weak_ptr<Sheet>>();
  auto completion = [weak = weakSelf(), panel, session, allowed, reply,
                     data = std::make_shared<SecretBytes>(std::move(data))](
                        long response, std::vector<std::filesystem::path> paths) mutable {
    const auto self = weak.lock();
    if (!self)
      return;
    // The sheet is taken off the register whatever the answer was. If the removal reports false,
    // even an OK is treated like a cancel: the reply is false with no error.
    const bool consumed =
        self->reads_.removeReadSheet(panel->lock(), session ? &*session : nullptr);
    if (!consumed || response != sheet_response::ok || paths.empty())
      return reply(Json(false), std::nullopt);
    // Remembered before the permission test, so an export refused just below still sets where the
    // next panel starts.
    self->files_.lastExportFolder = paths.front().parent_path();
    if (!allowed())
      return reply(std::nullopt, std::string(kExportCancelled));
    // A copy made says where it went.
    const std::string notice =
        kExported + exportedPlace(paths.front(), self->platform_.folders.home());

    // The io block captures these two references and not the controller, which is reached solely
    // through allowed, on the main thread.
    MainQueue& main = self->platform_.mainQueue;
    FileSystem& fs = self->platform_.fileSystem;
    self->store_.io->async(
        [&main, &fs, allowed, reply, notice, data = std::move(data), destination = paths.front(),
         records = self->store_.storage / SecureExport::recordFolderName]() mutable {
          std::optional<std::string> error;
          try {
            // The callback lets the write ask for permission from the io thread. It waits for the
            // main thread's answer, and a refusal is thrown out of the write, caught below and
            // sent as the error text.
            SecureExport::write(
                data->span(), destination,
                [&main, &allowed] {
                  bool passed = false;
                  // The quit drain refuses the hop; the export then ends like a lock.
                  if (!main.sync([&] { passed = allowed(); }) || !passed)
                    throw userFailure(kPublicationCancelled);
                },
                nullptr, fs, records);
          } catch (...) {
            error = errorText(std::current_exception());
          }
          // This block lets go of its hold on the unencrypted bytes before the reply is queued, so
          // they do not wait for the main thread's turn.
          data.reset();
          main.async([reply = std::move(reply), error = std::move(error), notice] {
            if (error)
              return reply(std::nullopt, *error);
            reply(Json{{"notice", notice}}, std::nullopt);
          });
        });
  };
  const std::shared_ptr<Sheet> sheet =
      platform_.sheets.beginSavePanel(*window.parent, options, std::move(completion));
  // Without a sheet no completion will answer, so the reply is given here. That is why the
  // completion took a copy of reply and did not move it.
  if (!sheet)
    return reply(std::nullopt, std::string(kExportFromOpenWindow));
  *panel = sheet;
  // Registration pairs with removeReadSheet in the completion, which finds the sheet through the
  // weak pointer filled just above. Both must be in place before the user answers.
  reads_.registerReadSheet(sheet, session ? &*session : nullptr);
}

} // namespace zindle
