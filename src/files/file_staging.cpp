/*
 * Holds files chosen or imported for a card in memory until they are used, cleared or expired.
 * Bytes arrive as Base64 text from a command or from a file picked in the open panel, and both
 * routes end in stageFile, which applies the limits and answers with an id, a name and perhaps a
 * preview. The id is the key to the entry for later lookups and for consumePendingFile. Contents
 * are wiped when an entry is consumed or the whole table is cleared.
 */
#include "files/files_controller.h"

#include "base/base64.h"
#include "base/failure.h"
#include "base/unicode.h"
#include "base/uuid.h"
#include "files/outside_file.h"
#include "files/staged_file_preview.h"
#include "storage/attachment_source.h"
#include "storage/file_name.h"

#include <numeric>

namespace zindle {
namespace {

constexpr const char* kChooserMessage =
    "선택한 파일은 저장 전까지 메모리에만 보관합니다. (최대 20MB)";
constexpr const char* kStagingLimitText =
    "선택한 파일이 너무 많거나 커요. 편집을 저장하거나 앱을 닫고 다시 시도해주세요.";
constexpr const char* kStagingNameText = "파일 이름 오류";
constexpr const char* kImportRefusal = "파일 크기 또는 형식 오류";

constexpr std::size_t kMaxStagedFileBytes = 20'000'000;
constexpr std::size_t kMaxStagedFiles = 8;
// Binds before the count does when files are large: two files of 20,000,000 bytes fill it exactly,
// and one more byte is refused although six places are free.
constexpr std::size_t kMaxStagedTotalBytes = 40'000'000;
constexpr double kStagingLifetime = 300;
// The Base64 text of "importFile" is measured before it is decoded: the largest text
// in characters (Base64 is ASCII, so also in bytes) and the largest file.
constexpr std::size_t kMaxImportedBase64Characters = 27'999'999;
// Still needed after the text limit, which is looser: 27,999,996 characters can decode to
// 20,999,997 bytes.
constexpr std::size_t kMaxImportedFileBytes = 20'000'000;

// The text after the last slash, trailing slashes ignored; slashes only give "/".
std::string lastPathComponent(std::string_view name) {
  // "a/b/" gives "b", "//" gives "/" and an empty name stays empty; stageFile leaves it to
  // isFileName to judge the result.
  const std::size_t end = name.find_last_not_of('/');
  if (end == std::string_view::npos)
    return name.empty() ? std::string() : std::string("/");
  const std::string_view trimmed = name.substr(0, end + 1);
  const std::size_t slash = trimmed.rfind('/');
  return std::string(slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1));
}

// A file name as it is shown: a name that is not UTF-8 gets U+FFFD for each
// sequence it cannot be read as, as GLib's display names do.
std::string displayName(const std::string& component) {
  if (unicode::isValidUtf8(component))
    return component;
  return unicode::fromUtf16(unicode::toUtf16(component));
}

} // namespace

// Throws a user failure when a limit or the name refuses the file, and then nothing has been
// added. Both callers turn the exception into an error reply.
Json FilesController::stageFile(SecretBytes data, const std::string& name,
                                std::optional<Bytes> sourceBookmark) {
  const double now = platform_.clock.uptime().count();
  // Expired entries go before anything is counted, so they cannot use up the limits. An entry
  // staged at uptime 1000 expires at 1300 and is dropped by a call at exactly 1300.
  std::erase_if(files_.pendingFiles,
                [now](const auto& entry) { return !(entry.second.expires > now); });

  const std::size_t held = std::accumulate(
      files_.pendingFiles.begin(), files_.pendingFiles.end(), std::size_t{0},
      [](std::size_t sum, const auto& entry) { return sum + entry.second.data.size(); });
  // The count is tested before the new file is added, so eight may be held and a ninth is refused.
  if (data.size() > kMaxStagedFileBytes || files_.pendingFiles.size() >= kMaxStagedFiles ||
      held + data.size() > kMaxStagedTotalBytes)
    throw userFailure(kStagingLimitText);

  const std::string component = lastPathComponent(name);
  if (!isFileName(component))
    throw userFailure(kStagingNameText);

  const std::string id = makeUuid();
  Json response = {{"id", id}, {"name", component}};
  // The preview is made while data still holds the bytes, as they are moved into the table below.
  // A file that yields none is staged all the same, without the "preview" member.
  if (const std::optional<std::string> url =
          StagedFilePreview::pngDataURL(data.span(), component, platform_.mediaDecoder))
    response["preview"] = Json{{"dataURL", *url}};
  files_.pendingFiles[id] =
      PendingFile{component, std::move(data), now + kStagingLifetime, std::move(sourceBookmark)};
  return response;
}

void FilesController::importFileCommand(const Json& payload, const ReplyCallback& reply) {
  const Json* name = member(payload, "name");
  const Json* data = member(payload, "data");
  if (!name || !name->is_string() || !data || !data->is_string())
    return reply(std::nullopt, std::string(kImportRefusal));
  // Measured before decoding, so an oversized text costs nothing.
  const std::string& text = data->get_ref<const std::string&>();
  if (text.size() > kMaxImportedBase64Characters)
    return reply(std::nullopt, std::string(kImportRefusal));
  std::optional<Bytes> decoded = base64Decode(text);
  if (!decoded || decoded->size() > kMaxImportedFileBytes) {
    // Text that decoded but is too large has left its contents in an ordinary buffer, which is
    // wiped before the refusal.
    if (decoded)
      wipeMemory(decoded->data(), decoded->size());
    return reply(std::nullopt, std::string(kImportRefusal));
  }
  SecretBytes bytes(*decoded);
  // The decoded buffer is a second copy of the file, so it is wiped and released before staging
  // and not left until the function returns.
  wipeMemory(decoded->data(), decoded->size());
  decoded.reset();
  try {
    reply(stageFile(std::move(bytes), name->get_ref<const std::string&>(), std::nullopt),
          std::nullopt);
  } catch (const std::exception& error) {
    reply(std::nullopt, errorText(error));
  }
}

void FilesController::chooseFile(const ReplyCallback& reply) {
  PanelWindow* window = panel_.window();
  if (!window)
    return reply(Json(nullptr), std::nullopt);
  OpenPanelOptions options;
  options.chooseFiles = true;
  options.chooseFolders = false;
  options.multiple = false;
  options.title = "첨부할 파일 선택";
  options.message = kChooserMessage;
  // Taken before the panel opens, so that the time spent choosing counts. If the ticket is no
  // longer accepted at the answer, the file is not read and the reply is null, as for a cancel.
  const AccessGate::Ticket ticket = accessGate().ticket(kStagingLifetime);

  const auto sheet = platform_.sheets.beginOpenPanel(
      *window, options,
      [weak = weakSelf(), ticket, reply](long response, std::vector<std::filesystem::path> paths) {
        const auto self = weak.lock();
        if (!self)
          return;
        if (response != sheet_response::ok || paths.empty() || !self->accessGate().accepts(ticket))
          return reply(Json(nullptr), std::nullopt);
        const std::filesystem::path& path = paths.front();
        try {
          // The size limit is passed to the read itself, so stageFile's own test is not the first
          // to meet an oversized file.
          SecretBytes data = readOutsideFile(self->platform_.fileSystem, path.string(),
                                             kMaxStagedFileBytes, kChosenTooLargeText);
          // The bookmark keeps the real path; the staged name is only what is shown.
          Bytes bookmark = AttachmentSource::bookmark(path, self->platform_.fileSystem);
          const std::string name = displayName(lastPathComponent(path.string()));
          reply(self->stageFile(std::move(data), name, std::move(bookmark)), std::nullopt);
        } catch (const std::exception& error) {
          reply(std::nullopt, errorText(error));
        }
      });
  // The panel window already carries a sheet: nothing was chosen.
  if (!sheet)
    reply(Json(nullptr), std::nullopt);
}

// Wipes the contents and bookmarks before the entries are freed, and returns the ids so that the
// caller can tell the page which files are gone.
std::vector<std::string> FilesController::clearPendingFiles() {
  std::vector<std::string> ids;
  for (auto& [id, file] : files_.pendingFiles) {
    ids.push_back(id);
    file.data.wipe();
    if (file.sourceBookmark)
      wipeMemory(file.sourceBookmark->data(), file.sourceBookmark->size());
  }
  files_.pendingFiles.clear();
  return ids;
}

// Drops one staged file once it is no longer needed. An unknown id is ignored, so a second call
// for the same id does no harm.
void FilesController::consumePendingFile(const std::string& id) {
  const auto it = files_.pendingFiles.find(id);
  if (it == files_.pendingFiles.end())
    return;
  it->second.data.wipe();
  files_.pendingFiles.erase(it);
}

} // namespace zindle
