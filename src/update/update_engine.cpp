/*
 * Carries an update from the feed to a finished install through one Session at a time, each step
 * starting the next from a callback or a dialog's answer. Session_ is the state the steps share,
 * and it can vanish during any dialog, request or background job. Callbacks that may outlast it
 * therefore compare its id and a weak reference to alive_ before they touch anything. Failures
 * meet in fail(), which releases the session's resources before it shows a dialog. Nothing begins
 * until start() has run.
 */
#include "update/update_engine.h"

#include "base/url.h"
#include "update/appcast.h"
#include "update/install_layout.h"
#include "update/verified_download.h"

#include <algorithm>

namespace zindle {
namespace {

// In seconds: the first wait counts from start() or from a change of the setting, and each firing
// then arms the next one a day (86400) ahead.
constexpr Duration kFirstAutomaticCheck{60.0};
constexpr Duration kAutomaticCheckInterval{24.0 * 60 * 60};

constexpr const char* kFoundTitle = "새 버전이 있어요";
constexpr const char* kUpToDateTitle = "최신 버전을 쓰고 있어요";
constexpr const char* kFailedTitle = "업데이트하지 못했어요";
constexpr const char* kHandedOverTitle = "업데이트 파일을 받았어요";
constexpr const char* kHandedOverText =
    "확인을 마친 업데이트 파일을 다운로드 폴더에 두었어요. 이 위치의 Zindle은 스스로 바꿀 수 "
    "없어서 설치하지 않았어요.";
constexpr const char* kInstallButton = "설치";
constexpr const char* kLaterButton = "나중에";
constexpr const char* kOkButton = "확인";
// Told only to the delegate: a cancelled session ends without a dialog.
constexpr const char* kUpdateCancelledText = "업데이트를 취소했어요.";

bool isFeedType(const std::string& type) {
  return type == "application/rss+xml" || type == "application/xml" || type == "text/xml";
}

// The generic binary type is accepted too, because the archive is judged by its length, digest and
// signature rather than by this label.
bool isArchiveType(const std::string& type) {
  return type == "application/zip" || type == "application/octet-stream";
}

bool successful(int status) {
  return status >= 200 && status < 300;
}

// Codes in use: 3 for the feed, 4 for download and verification, 5 for a wrong version line, 6 for
// installing or handing over, 7 for a cancelled session.
Failure updateFailure(long code, const char* text) {
  return Failure(kUpdateErrorDomain, code, text);
}

std::string describe(const std::string& version, const std::string& build) {
  return "Zindle " + version + " (" + build + ")";
}

// The archive's file name, decoded, from an address the policy accepted.
std::string archiveName(const std::string& url) {
  // Decoding comes before the search for the last slash, so an encoded slash cannot end up in the
  // name. A path ending in "/Zindle-2.0-notarized.zip" gives "Zindle-2.0-notarized.zip"; one
  // ending in "/" gives the fallback.
  const auto parts = splitUrl(url);
  const auto path = parts ? percentDecode(parts->path) : std::nullopt;
  if (!path)
    return "Zindle-update.zip";
  const std::string name = path->substr(path->rfind('/') + 1);
  return name.empty() ? "Zindle-update.zip" : name;
}

} // namespace

// Filled in step by step: item by offer(), download by download(), layout by downloaded(), staged
// by readyToInstall(). Later steps dereference these without a check, so the order of steps must
// hold.
struct UpdateEngine::Session {
  std::uint64_t id = 0;
  bool userInitiated = false;
  bool userChoseInstall = false;
  std::unique_ptr<HttpRequest> request;
  // The running request's deadline or progress watch.
  std::unique_ptr<Timer> watch;
  // Bytes received when the last progress window closed; the next window is measured from here.
  std::uint64_t progressMark = 0;
  std::string feed;
  std::optional<UpdateItem> item;
  std::unique_ptr<VerifiedDownload> download;
  std::optional<InstallLayout> layout;
  // Set only while the unpacked folder is the session's to delete.
  std::filesystem::path staged;

  // The watch goes before the request it guards. Removal takes an error code because a destructor
  // must not throw.
  ~Session() {
    watch.reset();
    request.reset();
    if (!staged.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(staged, ignored);
    }
  }
};

UpdateEngine::UpdateEngine(UpdatePlatform platform, SerialQueue& work,
                           std::vector<std::uint8_t> publicKey, UpdateControllerDelegate& delegate,
                           UpdateLimits limits)
    : platform_(platform), work_(work), publicKey_(std::move(publicKey)), delegate_(delegate),
      limits_(limits) {}

// Alive_ is the sole owner of its flag, so once the engine is destroyed the weak references in
// queued callbacks read as expired and they return without using it.
UpdateEngine::~UpdateEngine() {
  *alive_ = false;
  // The quit waits for the work queue: a new version's check must not hold it.
  versionChecks_.request_stop();
}

void UpdateEngine::start() {
  if (started_)
    return;
  // Set before scheduling, which does nothing while the engine is not started.
  started_ = true;
  // What a session that was killed mid-download left behind.
  removePartialDownloads(updatesFolder());
  scheduleAutomaticChecks();
}

std::filesystem::path UpdateEngine::updatesFolder() const {
  return platform_.folders.cacheHome() / "zindle" / "updates";
}

// Work already queued is not recalled: its callback finds no session with its id, and a folder
// unpacked meanwhile is deleted there. The session is gone before the delegate hears of it, so
// canCheckForUpdates() is true by then.
void UpdateEngine::cancelUpdate() {
  if (!session_)
    return;
  // The session's end stops its request and removes what it downloaded or unpacked.
  session_.reset();
  delegate_.didAbortWithError(Failure(kUpdateErrorDomain, 7, kUpdateCancelledText));
  delegate_.willFinishUpdateSession();
}

// One shot for the whole feed, not renewed by arriving data; feedArrived() disarms it.
void UpdateEngine::armFeedDeadline() {
  session_->watch =
      platform_.scheduler.scheduleTimer(limits_.feedDeadline, false, TimerMode::common,
                                        [this] { fail(updateFailure(3, kUpdateFeedFailedText)); });
}

// With the default limits a window is 30 seconds and needs 262144 bytes. If 300000 have arrived at
// the first tick, the mark moves to 300000; a second tick at 400000 sees only 100000 more and
// fails the session.
void UpdateEngine::armProgressWatch() {
  session_->progressMark = 0;
  session_->watch =
      platform_.scheduler.scheduleTimer(limits_.progressWindow, true, TimerMode::common, [this] {
        const std::uint64_t received = session_->download ? session_->download->received() : 0;
        if (received - session_->progressMark >= limits_.minimumProgress) {
          session_->progressMark = received;
          return;
        }
        fail(updateFailure(4, kUpdateVerifyFailedText));
      });
}

// A missing value reads as 0, so automatic checks are off until they are switched on.
bool UpdateEngine::automaticallyChecksForUpdates() const {
  return platform_.defaults.number(kAutomaticUpdateChecksKey).value_or(0) != 0;
}

// Switching on again while already on restarts the wait for the first check, since the pending
// timer is replaced.
void UpdateEngine::setAutomaticallyChecksForUpdates(bool on) {
  if (on)
    platform_.defaults.setNumber(kAutomaticUpdateChecksKey, 1);
  else
    platform_.defaults.remove(kAutomaticUpdateChecksKey);
  scheduleAutomaticChecks();
}

void UpdateEngine::scheduleAutomaticChecks() {
  // Dropped before the test, so switching the setting off also stops a check that is already
  // scheduled.
  automaticTimer_.reset();
  if (!started_ || !automaticallyChecksForUpdates())
    return;
  scheduleAutomaticCheck(kFirstAutomaticCheck);
}

void UpdateEngine::scheduleAutomaticCheck(Duration after) {
  // Default mode: a check falls due no sooner than a modal dialog has ended.
  automaticTimer_ = platform_.scheduler.scheduleTimer(
      after, false, TimerMode::defaultMode, [this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.expired())
          return;
        // The next check is armed first, so the daily chain goes on whatever becomes of this one.
        // A check that falls due during a session is skipped, not queued.
        scheduleAutomaticCheck(kAutomaticCheckInterval);
        if (canCheckForUpdates())
          beginSession(false);
      });
}

void UpdateEngine::beginSession(bool userInitiated) {
  if (!started_ || session_)
    return;
  // Shared by all engines in the process and never reset, so a late callback cannot mistake a
  // newer session for its own.
  static std::uint64_t sessions = 0;
  session_ = std::make_unique<Session>();
  session_->id = ++sessions;
  session_->userInitiated = userInitiated;
  // Asked only once the session exists, because fail() ignores an error without one. An automatic
  // check that is refused ends without a dialog.
  if (auto refusal = delegate_.mayPerformUpdateCheck())
    return fail(*refusal);

  const std::uint64_t id = session_->id;
  // Alive is tested first, since reading session_ through a destroyed engine would be invalid. If
  // session 4 was cancelled and 5 is running, a callback of 4 compares 4 with 5 and does nothing.
  const auto current = [this, id, alive = std::weak_ptr<bool>(alive_)] {
    return !alive.expired() && session_ && session_->id == id;
  };
  // A failure seen inside a callback ends the session on the next turn, after the
  // request has returned.
  const auto failLater = [this, current](const char* text) {
    platform_.mainQueue.async([this, current, text] {
      if (current())
        fail(updateFailure(3, text));
    });
  };
  HttpCallbacks callbacks;
  callbacks.response = [failLater](const HttpResponse& response) {
    // A missing length counts as 0 and passes here; the data callback enforces the limit on what
    // really arrives.
    if (!successful(response.status) || !isFeedType(response.contentType) ||
        response.contentLength.value_or(0) > kMaximumFeedLength) {
      failLater(kUpdateFeedFailedText);
      return false;
    }
    return true;
  };
  callbacks.data = [this, failLater](std::string_view chunk) {
    // Tested before appending, so the buffer never grows past 1048576 bytes, whatever length the
    // server announced.
    if (session_->feed.size() + chunk.size() > kMaximumFeedLength) {
      failLater(kUpdateFeedFailedText);
      return false;
    }
    session_->feed.append(chunk);
    return true;
  };
  callbacks.finished = [this, current, failLater](std::optional<std::string> error) {
    if (error)
      return failLater(kUpdateFeedFailedText);
    // Deferred like a failure, because feedArrived() destroys the request that is making this
    // call.
    platform_.mainQueue.async([this, current] {
      if (current())
        feedArrived(std::move(session_->feed));
    });
  };
  session_->request = platform_.http.get(delegate_.feedURL(), std::move(callbacks));
  armFeedDeadline();
}

void UpdateEngine::feedArrived(std::string body) {
  // Disarmed before any dialog opens; otherwise the deadline could fail the session while the user
  // is still reading.
  session_->watch.reset();
  session_->request.reset();
  const auto items = platform_.appcast.parse(body);
  if (!items)
    return fail(updateFailure(3, kUpdateFeedFailedText));
  auto newest = newestUpdate(*items, platform_.bundle.build());
  if (!newest) {
    // Only a check the user asked for reports that nothing newer was found. When alert() returns
    // false the engine is gone, and no member may be touched.
    if (session_->userInitiated &&
        !alert(kUpToDateTitle, describe(platform_.bundle.version(), platform_.bundle.build()) +
                                   "이 지금 나와 있는 가장 새 버전이에요."))
      return;
    // The session may have been cancelled while the alert was open.
    if (session_)
      finishSession();
    return;
  }
  UpdateItem item;
  item.displayVersion = newest->shortVersion;
  item.build = newest->build;
  item.fileURL = newest->url;
  item.installationType = newest->installationType;
  // Moved last, since the lines above still read from it.
  item.entry = std::move(*newest);
  offer(std::move(item));
}

void UpdateEngine::offer(UpdateItem item) {
  // Kept as a copy in the session for the steps after the dialog; the local item stays valid even
  // if the session is cancelled while the dialog is open.
  session_->item = item;
  delegate_.didFindValidUpdate(item);
  delegate_.willHandleShowingUpdate(true);
  delegate_.willShowModalAlert();
  const std::weak_ptr<bool> alive = alive_;
  const std::uint64_t id = session_->id;
  const std::size_t choice = platform_.alerts.showChoice(
      kFoundTitle,
      describe(item.displayVersion, item.build) + "을 설치할 수 있어요. 지금 쓰는 버전은 " +
          describe(platform_.bundle.version(), platform_.bundle.build()) + "이에요.",
      {kInstallButton, kLaterButton});
  if (alive.expired() || !session_ || session_->id != id)
    return;
  delegate_.didShowModalAlert();
  // The answer is the button's index: 0 is the install button, and any other answer ends the
  // session without an error.
  if (choice != 0)
    return finishSession();
  // From here failures are shown even if the check was automatic.
  session_->userChoseInstall = true;
  if (auto refusal = delegate_.mayProceedWithUpdate(item))
    return fail(*refusal);
  download();
}

void UpdateEngine::download() {
  const UpdateItem& item = *session_->item;
  // A feed item with a malformed length, digest or signature fails here, before any request is
  // made.
  const auto expected = ArchiveExpectation::of(item.entry);
  if (!expected || !item.fileURL)
    return fail(updateFailure(4, kUpdateVerifyFailedText));
  try {
    session_->download = std::make_unique<VerifiedDownload>(updatesFolder(), *expected, publicKey_);
  } catch (const Failure&) {
    return fail(updateFailure(4, kUpdateVerifyFailedText));
  }

  const std::uint64_t id = session_->id;
  const auto current = [this, id, alive = std::weak_ptr<bool>(alive_)] {
    return !alive.expired() && session_ && session_->id == id;
  };
  const auto failLater = [this, current] {
    platform_.mainQueue.async([this, current] {
      if (current())
        fail(updateFailure(4, kUpdateVerifyFailedText));
    });
  };
  const std::uint64_t length = expected->length;
  HttpCallbacks callbacks;
  // A response without a length is let through, as append() and finish() count the bytes
  // themselves.
  callbacks.response = [failLater, length](const HttpResponse& response) {
    if (!successful(response.status) || !isArchiveType(response.contentType) ||
        (response.contentLength && *response.contentLength != length)) {
      failLater();
      return false;
    }
    return true;
  };
  callbacks.data = [this, failLater](std::string_view chunk) {
    if (!session_->download->append(chunk)) {
      failLater();
      return false;
    }
    return true;
  };
  callbacks.finished = [this, current, failLater](std::optional<std::string> error) {
    if (error)
      return failLater();
    platform_.mainQueue.async([this, current] {
      if (current())
        downloaded();
    });
  };
  session_->request = platform_.http.get(*item.fileURL, std::move(callbacks));
  armProgressWatch();
}

void UpdateEngine::downloaded() {
  session_->watch.reset();
  session_->request.reset();
  // The gate for all that follows: neither unpacking nor handing over is reached unless length,
  // digest and signature matched.
  if (!session_->download->finish())
    return fail(updateFailure(4, kUpdateVerifyFailedText));
  session_->layout = InstallLayout::of(platform_.bundle.executable());
  if (!session_->layout)
    return handOver();

  const UpdateItem& item = *session_->item;
  // Settled before unpacking, so install() can dereference the result of the same call with the
  // same item.
  const auto name = versionFolderName(item.displayVersion, item.build);
  if (!name)
    return fail(updateFailure(4, kUpdateVerifyFailedText));
  const std::uint64_t id = session_->id;
  // Copied because the job runs on the work queue and must not read the session, which may end
  // meanwhile. The session keeps the archive on disk until the job reports back.
  const std::filesystem::path archive = session_->download->path();
  const std::filesystem::path versions = session_->layout->versions;
  const std::string expectedLine = versionLine(item.displayVersion, item.build);
  work_.asyncThen(
      [archive, versions, expectedLine,
       stop = versionChecks_.get_token()]() -> std::filesystem::path {
        const std::filesystem::path staged = unpackArchive(archive, versions);
        try {
          // The signature vouches for the archive's bytes; this confirms that the program inside
          // is the version that was offered. The completion reports any error from this job as
          // code 4.
          if (programVersion(staged / "bin" / "zindle", stop) != expectedLine)
            throw Failure(kUpdateErrorDomain, 5, kUpdateVerifyFailedText);
        } catch (...) {
          // The folder's path has not left this job yet, so nothing else could remove it.
          std::error_code ignored;
          std::filesystem::remove_all(staged, ignored);
          throw;
        }
        return staged;
      },
      [this, id, alive = std::weak_ptr<bool>(alive_)](Result<std::filesystem::path> result) {
        // With the engine gone, only the result may be used, not the captured pointer.
        if (alive.expired()) {
          if (result.ok()) {
            std::error_code ignored;
            std::filesystem::remove_all(result.value(), ignored);
          }
          return;
        }
        // The session that asked has ended without learning of this folder, so it is removed here.
        if (!session_ || session_->id != id) {
          if (result.ok()) {
            std::error_code ignored;
            std::filesystem::remove_all(result.value(), ignored);
          }
          return;
        }
        session_->download.reset();
        if (!result.ok())
          return fail(updateFailure(4, kUpdateVerifyFailedText));
        readyToInstall(result.value());
      });
}

void UpdateEngine::readyToInstall(std::filesystem::path staged) {
  // Stored before the delegate is asked, so a session cancelled during a postponement takes the
  // folder with it.
  session_->staged = std::move(staged);
  const std::uint64_t id = session_->id;
  // If the delegate postpones, calling this closure is what resumes the install; after the session
  // has ended it does nothing.
  const bool postponed = delegate_.shouldPostponeRelaunch(
      *session_->item, [this, id, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.expired() && session_ && session_->id == id)
          install();
      });
  if (!postponed)
    install();
}

void UpdateEngine::install() {
  const UpdateItem& item = *session_->item;
  try {
    installVersion(*session_->layout, session_->staged,
                   *versionFolderName(item.displayVersion, item.build));
  } catch (const Failure&) {
    return fail(updateFailure(6, kUpdateInstallFailedText));
  }
  // The folder now lives under its version's name and belongs to the layout, so the session gives
  // up its claim to it.
  session_->staged.clear();
  // Read before finishSession(), which destroys the layout.
  relaunch_ = session_->layout->launcher();
  finishSession();
  // The quit goes through the application's handshake; the new version starts
  // once it has ended.
  platform_.application.terminate();
}

void UpdateEngine::handOver() {
  const UpdateItem& item = *session_->item;
  std::filesystem::path handed;
  try {
    handed = handOverFile(session_->download->path(), platform_.folders.downloads(),
                          archiveName(*item.fileURL));
  } catch (const Failure&) {
    return fail(updateFailure(6, kUpdateInstallFailedText));
  }
  // The user has a copy in the download folder, so the one in the cache is deleted.
  session_->download.reset();
  platform_.workspace.revealFile(handed, nullptr);
  if (alert(kHandedOverTitle, kHandedOverText) && session_)
    finishSession();
}

void UpdateEngine::fail(const Failure& error) {
  if (!session_)
    return;
  const bool show = session_->userInitiated || session_->userChoseInstall;
  // Released before the alert, so neither the watch nor more data arrives behind it. The session
  // itself stays until the alert closes, which keeps a second one from starting.
  session_->watch.reset();
  session_->request.reset();
  session_->download.reset();
  delegate_.didAbortWithError(error);
  if (show && !alert(kFailedTitle, error.description()))
    return;
  if (session_)
    finishSession();
}

void UpdateEngine::finishSession() {
  // Gone before the delegate is told, so it may start another check from that call.
  session_.reset();
  delegate_.willFinishUpdateSession();
}

// The weak reference is a local copy, because the member cannot be read if the engine is destroyed
// while the alert is open.
bool UpdateEngine::alert(const std::string& message, const std::string& informative) {
  const std::weak_ptr<bool> alive = alive_;
  delegate_.willShowModalAlert();
  platform_.alerts.showChoice(message, informative, {kOkButton});
  if (alive.expired())
    return false;
  delegate_.didShowModalAlert();
  return true;
}

} // namespace zindle
