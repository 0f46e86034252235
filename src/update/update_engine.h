// The self-update machinery. UpdateController is what the application's updater
// drives; UpdateEngine is the real one. A session checks the feed (HTTPS GET of the
// feed address only), offers the newest newer item in a dialog, downloads it only
// after "설치" and only from an address the delegate accepts, verifies it (length,
// SHA-256, Ed25519 signature of the digest under the build's update key), and then
// either installs it into the installed layout and relaunches, or, where Zindle
// cannot replace itself, hands the verified archive over in the download folder.
// Nothing downloaded runs before its signature checked out. The delegate is asked
// and told at the points an updater needs: before a check, before a download, when
// an update was found, before relaunching (it may postpone), on abort, and around
// every dialog.
#pragma once

#include "base/failure.h"
#include "platform/serial_queue.h"
#include "platform/update_controller.h"
#include "update/update_platform.h"

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace zindle {

inline constexpr const char* kUpdateErrorDomain = "cloud.vormex.zindle.update";
inline constexpr const char* kAutomaticUpdateChecksKey = "automaticUpdateChecks";
inline constexpr const char* kUpdateFeedFailedText =
    "업데이트 정보를 확인하지 못했어요. 잠시 뒤 다시 시도해 주세요.";
inline constexpr const char* kUpdateVerifyFailedText =
    "업데이트 파일을 확인하지 못했어요. 설치하지 않았어요.";
inline constexpr const char* kUpdateInstallFailedText = "업데이트를 설치하지 못했어요.";
inline constexpr std::uint64_t kMaximumFeedLength = 1ull << 20;

// How long the network may take. The feed must arrive whole within its deadline; an
// archive may take as long as it needs while at least `minimumProgress` bytes arrive
// in every `progressWindow`, so that a server trickling bytes cannot hold a session
// open.
struct UpdateLimits {
  Duration feedDeadline{60.0};
  Duration progressWindow{30.0};
  std::uint64_t minimumProgress = 256u << 10;
};

class UpdateEngine final : public UpdateController {
public:
  // Unpacking and checking run on `work`, away from the main thread. `publicKey` is
  // the raw Ed25519 key; `delegate` must outlive the engine.
  UpdateEngine(UpdatePlatform platform, SerialQueue& work, std::vector<std::uint8_t> publicKey,
               UpdateControllerDelegate& delegate, UpdateLimits limits = UpdateLimits());
  ~UpdateEngine() override;

  void setAutomaticallyDownloadsUpdates(bool on) override { automaticDownloads_ = on; }
  void start() override;
  bool automaticallyChecksForUpdates() const override;
  void setAutomaticallyChecksForUpdates(bool on) override;
  bool canCheckForUpdates() const override { return started_ && !session_; }
  void checkForUpdates() override { beginSession(true); }
  std::optional<std::filesystem::path> relaunchProgram() const override { return relaunch_; }
  void cancelUpdate() override;

  struct Session;

private:
  void beginSession(bool userInitiated);
  void scheduleAutomaticChecks();
  void scheduleAutomaticCheck(Duration after);
  std::filesystem::path updatesFolder() const;
  // Fail the session once the running request outlasts its limit.
  void armFeedDeadline();
  void armProgressWatch();
  void feedArrived(std::string body);
  void offer(UpdateItem item);
  void download();
  void downloaded();
  void readyToInstall(std::filesystem::path staged);
  void install();
  void handOver();
  // Ends the session with `error`, shown when the user asked for the check.
  void fail(const Failure& error);
  void finishSession();
  // Shows an alert with one button; false when the engine went away meanwhile.
  bool alert(const std::string& message, const std::string& informative);

  UpdatePlatform platform_;
  SerialQueue& work_;
  std::vector<std::uint8_t> publicKey_;
  UpdateControllerDelegate& delegate_;
  UpdateLimits limits_;
  bool started_ = false;
  bool automaticDownloads_ = false;
  std::unique_ptr<Timer> automaticTimer_;
  std::unique_ptr<Session> session_;
  std::optional<std::filesystem::path> relaunch_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::stop_source versionChecks_;
};

} // namespace zindle
