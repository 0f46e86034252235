// ZindleUpdater puts the update items into the menus, drives the update controller
// and answers its questions, so that nothing the user is working on is lost: a
// check, the installation of a downloaded update and (through the quit handshake)
// quitting all first pass the controller's update-safety check. While something
// blocks, a check is refused with a notice, and an installation is postponed and
// retried every 2 seconds until it may go ahead. Without an update host and key
// in the build the updater never starts: the version line shows and the check
// items stay disabled.
#pragma once

#include "platform/menus.h"
#include "platform/serial_queue.h"
#include "platform/update_controller.h"
#include "update/update_platform.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zindle {

inline constexpr const char* kUpdateBusyText =
    "작성 중인 내용을 저장하거나 취소한 뒤 업데이트를 진행해 주세요.";
inline constexpr const char* kUpdateAddressRefusedText =
    "업데이트 파일의 배포 주소를 확인할 수 없어요.";
inline constexpr const char* kCheckForUpdatesTitle = "업데이트 확인…";
inline constexpr const char* kAutomaticChecksTitle = "새 버전 자동 확인";
inline constexpr const char* kInstallPendingTitle = "업데이트 설치 대기 중…";
inline constexpr const char* kBusyNoticeMessage = "작성 중인 내용이 있어요";
inline constexpr const char* kBusyNoticeInformative =
    "편집 내용을 저장하거나 취소하고, 열려 있는 대화상자를 닫아 주세요. 설치를 선택했다면 준비가 "
    "끝난 뒤 자동으로 이어집니다.";
inline constexpr Duration kInstallRetryInterval{2.0};

// The build's update settings: the host and the raw Ed25519 public key.
struct UpdateSettings {
  std::string host;
  std::vector<std::uint8_t> publicKey;

  // Nothing unless the host is set and the key is Base64 of 32 bytes.
  static std::optional<UpdateSettings> of(const std::string& host, const std::string& publicKey);
};

class ZindleUpdater final : public UpdateControllerDelegate {
public:
  // What the real engine runs on, and what makes its work queue.
  struct Services {
    UpdatePlatform platform;
    SerialQueueFactory makeSerialQueue;
  };

  // What the updater asks of the rest of the application: the quit handshake's
  // state, the page's safety answer and notices, and the panel's level.
  class Host {
  public:
    virtual ~Host() = default;
    // Answers once, later, on the main thread; see QuitHandshake::checkUpdateSafety.
    virtual void checkUpdateSafety(bool reservingQuit,
                                   std::function<void(bool safe)> completion) = 0;
    virtual bool nativeUpdateBusy() const = 0;
    virtual bool updateTerminationChecking() const = 0;
    virtual bool terminationPending() const = 0;
    virtual void updateNotice(std::string_view text) = 0;
    // The panel floats above other windows, except while an update alert is up.
    virtual void setPanelFloating(bool floating) = 0;
  };

  // The controller is made (not started) when `settings` are given: by
  // `makeController` when set, else the real engine over `services`.
  // `itemsChanged` hears every change of what the update items show.
  ZindleUpdater(Services services, Host& host, std::optional<UpdateSettings> settings,
                const UpdateControllerFactory& makeController, std::function<void()> itemsChanged);
  ~ZindleUpdater() override;
  ZindleUpdater(const ZindleUpdater&) = delete;
  ZindleUpdater& operator=(const ZindleUpdater&) = delete;

  // Appends the version line, "업데이트 확인…", "새 버전 자동 확인" and a separator.
  void addItems(std::vector<MenuItem>& items);
  // Automatic downloading off, then the controller starts. Once, at the end of launch.
  void start();
  void checkForUpdates();
  void toggleAutomaticChecks();
  // Ends the controller's running session: a download under way stops and leaves no
  // file behind, and an update waiting to be installed is dropped.
  void cancelUpdate();
  // Brings an update item's title, check mark and enabled state up to date; other
  // items are left as they are.
  void validateMenuItem(MenuItem& item) const;
  // The quit that would have relaunched into the update was refused.
  void terminationWasCancelled();

  bool committingInstallation() const { return committingInstallation_; }
  bool checkingSafety() const { return checkingSafety_; }
  bool presented() const { return presented_; }
  bool installPending() const { return static_cast<bool>(installHandler_); }
  const std::optional<std::string>& availableVersion() const { return availableVersion_; }
  UpdateController* controller() const { return controller_.get(); }

  // The controller's questions and reports.
  std::string feedURL() override;
  std::optional<Failure> mayPerformUpdateCheck() override;
  std::optional<Failure> mayProceedWithUpdate(const UpdateItem& item) override;
  void didFindValidUpdate(const UpdateItem& item) override;
  bool shouldPostponeRelaunch(const UpdateItem& item, std::function<void()> resume) override;
  void didAbortWithError(const Failure& error) override;
  void willShowModalAlert() override;
  void didShowModalAlert() override;
  void willHandleShowingUpdate(bool handles) override;
  void willFinishUpdateSession() override;

  static Failure busyError();

private:
  void showBusyNotice();
  void attemptInstallation();
  void armInstallRetry();
  void alertBegin();
  void alertEnd();
  void refreshMenus();

  Services services_;
  Host& host_;
  std::function<void()> itemsChanged_;
  std::optional<UpdateSettings> settings_;
  std::unique_ptr<SerialQueue> work_;
  std::unique_ptr<UpdateController> controller_;
  std::function<void()> installHandler_;
  std::unique_ptr<Timer> installRetry_;
  bool checkingSafety_ = false;
  bool presented_ = false;
  bool noticedDeferredInstall_ = false;
  std::optional<std::string> availableVersion_;
  bool committingInstallation_ = false;
  std::shared_ptr<ZindleUpdater*> self_;
};

} // namespace zindle
