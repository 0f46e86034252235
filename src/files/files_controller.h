// FilesController: the files chosen or imported for a card that is not saved yet,
// held in memory until the save takes them; a file card's attachment shown in a
// viewer or exported through the secure writer; and its source file shown in the
// file manager, or connected again through an open panel. A protected card's file
// is reached only under a read lease, which ReadAccess gives; the card windows the
// requests come from and go to are the Host's.
#pragma once

#include "base/crypto.h"
#include "base/failure.h"
#include "base/json.h"
#include "base/secret_bytes.h"
#include "bridge/panel_controller.h"
#include "bridge/reply.h"
#include "platform/application.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/main_queue.h"
#include "platform/media_decoder.h"
#include "platform/panel_window.h"
#include "platform/scheduler.h"
#include "platform/sheets.h"
#include "platform/user_folders.h"
#include "platform/workspace.h"
#include "protection/access_gate.h"
#include "protection/protected_content_observer.h"
#include "protection/protection_controller.h"
#include "protection/read_access.h"
#include "protection/read_sessions.h"
#include "storage/store_state.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zindle {

class NativeCardWindow; // a card window, which only the Host looks into
class PanelController;

// What the files take of the platform.
struct FilesPlatform {
  Application& application;
  MainQueue& mainQueue;
  Scheduler& scheduler;
  Clock& clock;
  UserFolders& folders;
  FileSystem& fileSystem;
  Workspace& workspace;
  Sheets& sheets;
  MediaDecoder& mediaDecoder;
};

class FilesController final : public ProtectedContentObserver {
public:
  // Files chosen or imported for a card that is not saved yet, in memory only, by
  // staging id (an upper-case UUID).
  struct PendingFile {
    std::string name;                    // the shown last component; the card's value once saved
    SecretBytes data;                    // the whole file
    double expires = 0;                  // uptime seconds; dead from then on
    std::optional<Bytes> sourceBookmark; // for a chosen file, never for an imported one
  };
  struct FilesState {
    std::map<std::string, PendingFile> pendingFiles;
    std::filesystem::path lastExportFolder; // this process's last confirmed export
  };

  // The card window a file request came from; an empty reference: the panel.
  using ParentWindow = std::weak_ptr<NativeCardWindow>;
  // The window a request's sheets go on, and whether it is on screen; no parent
  // when the card window that asked is gone.
  struct RequestWindow {
    SheetParent* parent = nullptr;
    bool visible = false;
    bool miniaturized = false;
  };

  using ReadSessionResult = std::variant<ProtectedReadSessions::Entry, Failure>;

  // The card windows, which the files may not reach themselves.
  class Host {
  public:
    virtual ~Host() = default;
    virtual RequestWindow requestWindow(const ParentWindow& parent) const = 0;
    // A viewer of the card read here (a protected one under its lease).
    virtual bool presentCard(const Json& card, std::optional<SecretBytes> attachment, bool editing,
                             std::optional<ProtectedReadSessions::Entry> session) = 0;
  };

  // `panel` is told when a lock empties the staged files. `lifetime` ends when the
  // application starts to go: answers still owed find nobody from then on.
  FilesController(FilesPlatform platform, StoreState& store, PanelController& panel,
                  ReadAccess& reads, ProtectionController& protection, std::weak_ptr<void> lifetime,
                  Host& host);
  FilesController(const FilesController&) = delete;
  FilesController& operator=(const FilesController&) = delete;

  // ProtectedContentObserver: a lock empties the staged files and tells the page
  // which went.
  void locked(ProtectedLockReason reason) override;

  const FilesState& state() const { return files_; }
  // The staged file of this id, dead or alive, or null.
  const PendingFile* pendingFile(const std::string& id) const;

  // The page's file requests; the panel, which always stands, asked them.
  // files/file_commands.cpp: "previewFile" and "exportFile" ({"id"}).
  void previewFileCommand(const Json& payload, const ReplyCallback& reply);
  void exportFileCommand(const Json& payload, const ReplyCallback& reply);
  // files/source_reveal.cpp: "revealSourceFile" ({"id"}).
  void revealSourceFileCommand(const Json& payload, const ReplyCallback& reply);
  // files/file_staging.cpp: "importFile" ({"name", "data" (strict standard Base64)}):
  // a staged file's {"id", "name", "preview"?} or the refusal. The text is measured
  // before it is decoded.
  void importFileCommand(const Json& payload, const ReplyCallback& reply);

  // files/file_commands.cpp: "previewFile" and "exportFile" and a card window's
  // export: the attachment (a protected card's inside a read lease) shown in a
  // viewer, or saved where the user chooses through the secure writer on `io`.
  // `sourceValid` tells after every wait whether whoever asked still stands. One
  // reply on every path; a copy written answers {"notice"}, which says where it went.
  void fileAction(const Json& payload, bool exportFile, ParentWindow parentWindow,
                  std::function<bool()> sourceValid, ReplyCallback reply);
  void exportAttachment(Json card, SecretBytes data, ParentWindow parentWindow,
                        std::optional<ProtectedReadSessions::Entry> session,
                        std::function<bool()> sourceValid, ReplyCallback reply);

  // files/source_reveal.cpp: "revealSourceFile" and a viewer's "폴더 열기": the
  // card's source file shown in the file manager, or, when its bookmark is missing
  // or unusable, the reconnection panel (files/source_reconnection.cpp).
  void revealSourceFile(const Json& payload, ParentWindow parentWindow,
                        std::function<bool()> sourceValid, ReplyCallback reply);
  // From work that holds the store. Answers through `reply` (now, once a renewed
  // bookmark is stored, or from the reconnection panel) or throws the text to answer
  // with; never both.
  void revealOrConnectSource(const std::string& id, ParentWindow parentWindow,
                             std::optional<ProtectedReadSessions::Entry> lease,
                             std::function<bool()> sourceValid, ReplyCallback reply);
  struct SourceRequest; // files/source_request.h
  // The ticket is good, whoever asked still stands, the application is in front and
  // not hidden, the request's window on screen; and, with the lease, it is valid.
  bool sourceRequestCheck(const SourceRequest& request) const;
  bool sourceRequestAndLeaseCheck(const SourceRequest& request) const;
  // Leases whose card changed end, and the protected editors of changed cards close.
  void sweepChangedReadSessions();
  // A protected card that no longer opens under the request's lease ends the lease.
  void endUnreadableLease(const SourceRequest& request);

  // files/source_reconnection.cpp: the open panel that proves a picked file is the
  // attachment's source by its SHA-256 and stores its bookmark; `bookmarkStored`
  // chooses the panel's message.
  void connectSource(const std::shared_ptr<SourceRequest>& request, bool bookmarkStored);
  // From work that holds the store; answers or throws as revealOrConnectSource.
  void completeSourceConnection(const std::shared_ptr<SourceRequest>& request,
                                const std::filesystem::path& picked,
                                const std::array<std::uint8_t, 32>& storedDigest);
  // Stores `bookmark` as the card's, then shows `shown` in the file manager while the
  // request still stands, else answers `returnText`.
  void renewSourceBookmark(const std::shared_ptr<SourceRequest>& request, const Bytes& bookmark,
                           const std::filesystem::path& shown, const char* returnText);
  // The stored attachment's plain bytes; a protected card's needs the request's lease.
  SecretBytes sourceAttachment(const SourceRequest& request);

  // files/file_staging.cpp: "chooseFile" (the open panel on the panel window; the
  // reply is null when cancelled, ended by a lock or empty) and the one writer of
  // pendingFiles. stageFile prunes dead entries first, then refuses by the limits
  // and by the name, with the user's text; it answers {"id", "name", "preview"?}.
  void chooseFile(const ReplyCallback& reply);
  Json stageFile(SecretBytes data, const std::string& name, std::optional<Bytes> sourceBookmark);
  // Empties pendingFiles, wiping the bytes; the ids it held.
  std::vector<std::string> clearPendingFiles();
  // The save's end of a staged file: the entry goes once the store took it.
  void consumePendingFile(const std::string& id);

private:
  // A reference for callbacks that may outlive the application: it locks to
  // nothing once the application's lifetime ended.
  std::weak_ptr<FilesController> weakSelf();
  AccessGate& accessGate() const { return *protection_.state().accessGate; }
  // The file card a request's "id" names, or nothing after answering `missing`.
  struct FileCard {
    std::string id;
    Json card;
  };
  std::optional<FileCard> fileCardFor(const Json& payload, const char* missing,
                                      const ReplyCallback& reply) const;

  FilesPlatform platform_;
  StoreState& store_;
  PanelController& panel_;
  ReadAccess& reads_;
  ProtectionController& protection_;
  std::weak_ptr<void> lifetime_;
  Host& host_;
  FilesState files_;
};

} // namespace zindle
