/*
 * Proves that a file picked in an open panel holds the same bytes as a card's stored attachment,
 * by SHA-256, and hands its bookmark on to be stored. connectSource hashes the attachment and
 * opens the panel; the panel's completion queues completeSourceConnection behind the store's other
 * writes. That step hashes the picked file, hashes the attachment again and ends in
 * renewSourceBookmark. Time passes between these steps, so the request and its lease are checked
 * again at each stage. Until the panel is up, failures are thrown to the caller; from then on they
 * go through the request's reply.
 */
#include "files/source_request.h"

#include "base/crypto.h"
#include "base/failure.h"
#include "files/outside_file.h"
#include "storage/attachment_source.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <sys/stat.h>

namespace zindle {
namespace {

constexpr const char* kNeedsAuthentication = "보호 파일의 원본 위치를 열려면 인증이 필요해요.";
constexpr const char* kReturnToConnect = "앱으로 돌아와 원본 파일을 다시 연결해주세요.";
constexpr const char* kConnectCancelled = "앱이 잠기거나 연결 시간이 지나 원본 연결을 취소했어요.";
constexpr const char* kTooLarge = "20MB 이하의 원본 파일을 선택해주세요.";
constexpr const char* kDifferentContent =
    "저장된 첨부파일과 내용이 달라요. 같은 원본 파일을 선택해주세요.";
constexpr const char* kAttachmentChanged =
    "첨부파일이 변경되어 원본 연결을 취소했어요. 다시 시도해주세요.";
constexpr const char* kConnectedReturn =
    "원본 위치를 연결했어요. 앱으로 돌아와 폴더를 다시 열어주세요.";
constexpr const char* kReconnectionTitle = "원본 파일 위치 연결";
constexpr const char* kPanelPrompt = "연결하고 폴더 열기";
constexpr const char* kNoBookmarkMessage =
    "원본 위치가 연결되지 않았어요. 이전에 추가한 원본 파일을 "
    "한 번 선택해주세요. 저장된 첨부파일은 바뀌지 않아요.";
constexpr const char* kUnusableBookmarkMessage =
    "연결된 원본을 찾을 수 없어요. 같은 원본 파일을 다시 선택해주세요.";
// Decimal megabytes, inclusive: 20,000,000 bytes pass and 20,000,001 are refused.
constexpr std::size_t kSourceLimit = 20'000'000;

using Digest = std::array<std::uint8_t, 32>;

bool sameDigest(const Digest& a, const Digest& b) {
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// The open panel and the timer that ends it at the request's deadline.
struct ConnectPanel {
  // Weak, because the completion handed to the sheet holds this struct; a strong reference could
  // keep both alive.
  std::weak_ptr<Sheet> sheet;
  std::unique_ptr<Timer> deadline;
};

} // namespace

SecretBytes FilesController::sourceAttachment(const SourceRequest& request) {
  const std::string& id = request.cardID;
  const std::optional<Json> card = store_.cards->card(id);
  const Json* flag = card ? member(*card, "protected") : nullptr;
  if (flag && flag->is_boolean() && flag->get<bool>()) {
    const SecretBytes* key = request.key();
    if (!key)
      throw userFailure(kNeedsAuthentication);
    std::optional<ProtectedCard> opened;
    try {
      opened.emplace(store_.cards->protectedCards().readProtected(id, *key));
    } catch (...) {
      // Runs before the rethrow, so a lease that no longer opens the card is ended while the
      // caller still gets the original error.
      endUnreadableLease(request);
      throw;
    }
    if (!opened->attachment)
      throw userFailure(kNeedsAuthentication);
    return std::move(*opened->attachment);
  }
  CardStore::AttachmentRead read = store_.cards->readAttachment(id);
  SecretBytes data(read.data);
  // Wipes the plain buffer once its bytes are copied; the order matters, and unlike a plain memset
  // this call is not optimised away.
  OPENSSL_cleanse(read.data.data(), read.data.size());
  return data;
}

void FilesController::connectSource(const std::shared_ptr<SourceRequest>& request,
                                    bool bookmarkStored) {
  // Only the 32-byte digest is kept while the panel is open, not the attachment's plain bytes.
  const Digest storedDigest = sha256(sourceAttachment(*request).span());
  if (!sourceRequestAndLeaseCheck(*request))
    throw userFailure(kReturnToConnect);
  const RequestWindow window = host_.requestWindow(request->parentWindow);
  if (!window.parent)
    throw userFailure(kReturnToConnect);

  OpenPanelOptions options;
  options.chooseFiles = true;
  options.chooseFolders = false;
  options.multiple = false;
  options.title = kReconnectionTitle;
  options.prompt = kPanelPrompt;
  options.message = bookmarkStored ? kUnusableBookmarkMessage : kNoBookmarkMessage;

  auto panel = std::make_shared<ConnectPanel>();
  auto completion = [weak = weakSelf(), panel, request,
                     storedDigest](long response, std::vector<std::filesystem::path> paths) {
    const auto self = weak.lock();
    if (!self)
      return;
    // Done before the response is looked at, so a cancelled panel is unregistered too. A false
    // result turns even an OK into the answer false.
    const bool consumed = self->reads_.removeReadSheet(panel->sheet.lock(),
                                                       request->lease ? &*request->lease : nullptr);
    panel->deadline.reset();
    if (response != sheet_response::ok || !consumed || paths.empty())
      return request->reply(Json(false), std::nullopt);
    // The connection is stored: it takes its turn behind what changes the store
    // meanwhile.
    self->store_.writes->queue([weak, request, picked = paths.front(), storedDigest] {
      // Locked afresh, since the application may have begun to go while this work waited in the
      // queue.
      const auto self = weak.lock();
      if (!self)
        return;
      try {
        self->completeSourceConnection(request, picked, storedDigest);
      } catch (...) {
        // connectSource returned long ago, so nobody is left to catch a throw; its text becomes
        // the reply.
        request->reply(std::nullopt, errorText(std::current_exception()));
      }
    });
  };
  const std::shared_ptr<Sheet> sheet =
      platform_.sheets.beginOpenPanel(*window.parent, options, std::move(completion));
  if (!sheet)
    throw userFailure(kReturnToConnect);
  panel->sheet = sheet;
  // The deadline is in uptime seconds: 100 at uptime 70 leaves 30. One already passed gives 0.001,
  // so the timer still gets a positive delay.
  const double left = std::max(request->ticket.deadline - platform_.clock.uptime().count(), 0.001);
  panel->deadline = platform_.scheduler.scheduleTimer(
      Duration(left), false, TimerMode::common, [weakPanel = std::weak_ptr<ConnectPanel>(panel)] {
        // The panel owns the timer, so a strong capture here would form a cycle.
        const auto held = weakPanel.lock();
        const auto open = held ? held->sheet.lock() : nullptr;
        if (open && open->isOpen())
          open->end(sheet_response::cancel);
      });
  reads_.registerReadSheet(sheet, request->lease ? &*request->lease : nullptr);
}

void FilesController::completeSourceConnection(const std::shared_ptr<SourceRequest>& pending,
                                               const std::filesystem::path& picked,
                                               const std::array<std::uint8_t, 32>& storedDigest) {
  const SourceRequest& request = *pending;
  if (!sourceRequestAndLeaseCheck(request))
    throw userFailure(kConnectCancelled);

  // The size is known before anything is read; what has none (a pipe, a device)
  // is never read.
  FileSystem& fs = platform_.fileSystem;
  struct stat info {};
  if (fs.stat(picked.native(), &info) != 0)
    throw posixFailure(errno);
  if (!S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) > kSourceLimit)
    throw userFailure(kTooLarge);
  {
    // The file may have grown since the size check; the read then returns up to 20,000,001 bytes,
    // which the next test refuses. The block frees these bytes before the attachment is loaded.
    const SecretBytes bytes = readOutsideFile(fs, picked.native(), kSourceLimit, kTooLarge);
    if (bytes.size() > kSourceLimit || !sameDigest(sha256(bytes.span()), storedDigest))
      throw userFailure(kDifferentContent);
  }
  // The card could have been given another attachment while the panel was open; the digest taken
  // beforehand would then vouch for the wrong file.
  if (!sameDigest(sha256(sourceAttachment(request).span()), storedDigest))
    throw userFailure(kAttachmentChanged);
  const Bytes bookmark = AttachmentSource::bookmark(picked, fs);
  // Reading and hashing take time, so the request is checked once more before anything is stored.
  if (!sourceRequestAndLeaseCheck(request))
    throw userFailure(kConnectCancelled);
  // The bookmark stays even when the request ends meanwhile: the next reveal finds
  // the file directly.
  renewSourceBookmark(pending, bookmark, picked, kConnectedReturn);
}

} // namespace zindle
