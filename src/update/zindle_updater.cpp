/*
 * Carries update requests between the menus, the host's safety check and the update controller. A
 * check from the menu asks the host first and reaches the controller only when the answer is safe.
 * An installation arrives from the controller as a resume callback, which is stored and called
 * once the host agrees, with a timer trying again until then. Both paths share checkingSafety_, so
 * one question is open at a time. Callbacks reach the updater through a weak pointer to self_,
 * which the destructor sets to null.
 */
#include "update/zindle_updater.h"

#include "base/base64.h"
#include "update/update_engine.h"
#include "update/update_policy.h"

namespace zindle {
namespace {

constexpr const char* kCheckAction = "checkForUpdates";
constexpr const char* kAutomaticAction = "toggleAutomaticChecks";

} // namespace

std::optional<UpdateSettings> UpdateSettings::of(const std::string& host,
                                                 const std::string& publicKey) {
  if (host.empty())
    return std::nullopt;
  auto key = base64Decode(publicKey);
  if (!key || key->size() != 32)
    return std::nullopt;
  return UpdateSettings{host, std::move(*key)};
}

Failure ZindleUpdater::busyError() {
  return Failure(kUpdateErrorDomain, 1, kUpdateBusyText);
}

// Without settings controller_ stays null, and the menu actions test for that. Every member is
// initialised before the body runs, so a controller may call back while it is being made.
ZindleUpdater::ZindleUpdater(Services services, Host& host, std::optional<UpdateSettings> settings,
                             const UpdateControllerFactory& makeController,
                             std::function<void()> itemsChanged)
    : services_(std::move(services)), host_(host), itemsChanged_(std::move(itemsChanged)),
      settings_(std::move(settings)), self_(std::make_shared<ZindleUpdater*>(this)) {
  if (!settings_)
    return;
  if (makeController) {
    controller_ = makeController(*this);
    return;
  }
  work_ = services_.makeSerialQueue("cloud.vormex.zindle.update");
  controller_ =
      std::make_unique<UpdateEngine>(services_.platform, *work_, settings_->publicKey, *this);
}

// self_ is set to null first: a callback that has already locked its weak pointer keeps the shared
// cell alive, and the null inside tells it that the updater is gone. The timer and controller go
// before the queue is drained.
ZindleUpdater::~ZindleUpdater() {
  *self_ = nullptr;
  installRetry_.reset();
  controller_.reset();
  // Unpacking still under way finishes before its queue goes.
  if (work_)
    work_->drain();
}

void ZindleUpdater::addItems(std::vector<MenuItem>& items) {
  const Bundle& bundle = services_.platform.bundle;
  MenuItem version;
  version.title = "Zindle " + bundle.version() + " (" + bundle.build() + ")";
  version.enabled = false;
  items.push_back(std::move(version));

  const auto weakly = [self =
                           std::weak_ptr<ZindleUpdater*>(self_)](void (ZindleUpdater::*member)()) {
    return [self, member] {
      if (const auto alive = self.lock(); alive && *alive)
        ((*alive)->*member)();
    };
  };
  MenuItem check;
  check.title = kCheckForUpdatesTitle;
  check.action = kCheckAction;
  check.run = weakly(&ZindleUpdater::checkForUpdates);
  validateMenuItem(check);
  items.push_back(std::move(check));

  MenuItem automatic;
  automatic.title = kAutomaticChecksTitle;
  automatic.action = kAutomaticAction;
  automatic.checkable = true;
  automatic.run = weakly(&ZindleUpdater::toggleAutomaticChecks);
  validateMenuItem(automatic);
  items.push_back(std::move(automatic));
  items.push_back(MenuItem::makeSeparator());
}

void ZindleUpdater::start() {
  if (!controller_)
    return;
  controller_->setAutomaticallyDownloadsUpdates(false);
  controller_->start();
  refreshMenus();
}

void ZindleUpdater::checkForUpdates() {
  if (!controller_ || checkingSafety_ || committingInstallation_ ||
      host_.updateTerminationChecking())
    return;
  // Cleared only by the host's answer; until then further checks return at once and
  // attemptInstallation just leaves its retry armed.
  checkingSafety_ = true;
  refreshMenus();
  host_.checkUpdateSafety(false, [self = std::weak_ptr<ZindleUpdater*>(self_)](bool safe) {
    const auto alive = self.lock();
    if (!alive || !*alive)
      return;
    ZindleUpdater& updater = **alive;
    updater.checkingSafety_ = false;
    if (!safe) {
      updater.refreshMenus();
      return updater.showBusyNotice();
    }
    // Our dialogs come in front of the panel, which stops floating meanwhile.
    updater.alertBegin();
    // No alertEnd follows here: the panel stays lowered until the controller reports a closed
    // alert, an abort or the end of its session. The updater may be gone after this call, so
    // *alive is read again.
    updater.controller_->checkForUpdates();
    if (*alive)
      updater.refreshMenus();
  });
}

void ZindleUpdater::toggleAutomaticChecks() {
  if (!controller_ || committingInstallation_)
    return;
  controller_->setAutomaticallyChecksForUpdates(!controller_->automaticallyChecksForUpdates());
  refreshMenus();
}

void ZindleUpdater::cancelUpdate() {
  if (controller_ && !committingInstallation_)
    controller_->cancelUpdate();
}

void ZindleUpdater::validateMenuItem(MenuItem& item) const {
  if (item.action == kAutomaticAction) {
    item.checked = controller_ && controller_->automaticallyChecksForUpdates();
    item.enabled = controller_ && !committingInstallation_;
    return;
  }
  if (item.action != kCheckAction)
    return;
  if (installHandler_)
    item.title = kInstallPendingTitle;
  else if (availableVersion_)
    item.title = "새 버전 " + *availableVersion_ + " 보기…";
  else
    item.title = kCheckForUpdatesTitle;
  item.enabled = controller_ && !checkingSafety_ && !committingInstallation_ &&
                 controller_->canCheckForUpdates();
}

void ZindleUpdater::terminationWasCancelled() {
  committingInstallation_ = false;
  refreshMenus();
}

void ZindleUpdater::showBusyNotice() {
  host_.updateNotice(kUpdateBusyText);
  alertBegin();
  const std::weak_ptr<ZindleUpdater*> self = self_;
  services_.platform.alerts.showChoice(kBusyNoticeMessage, kBusyNoticeInformative, {"확인"});
  // The updater may be destroyed while the notice is up, so no member is touched before this test.
  if (const auto alive = self.lock(); !alive || !*alive)
    return;
  presented_ = false;
  host_.setPanelFloating(true);
}

// Replaces the pending timer, so at most one is waiting. The callback tests installHandler_
// because an abort may have dropped the installation meanwhile.
void ZindleUpdater::armInstallRetry() {
  if (installRetry_)
    installRetry_->invalidate();
  installRetry_ = services_.platform.scheduler.scheduleTimer(
      kInstallRetryInterval, false, TimerMode::defaultMode,
      [self = std::weak_ptr<ZindleUpdater*>(self_)] {
        const auto alive = self.lock();
        if (alive && *alive && (*alive)->installHandler_)
          (*alive)->attemptInstallation();
      });
}

void ZindleUpdater::attemptInstallation() {
  // The retry is armed before anything else, so an attempt that cannot run now (a
  // check is already asking the page) is made again rather than dropped.
  if (installHandler_)
    armInstallRetry();
  if (checkingSafety_)
    return;
  checkingSafety_ = true;
  refreshMenus();
  host_.checkUpdateSafety(false, [self = std::weak_ptr<ZindleUpdater*>(self_)](bool safe) {
    const auto alive = self.lock();
    if (!alive || !*alive)
      return;
    ZindleUpdater& updater = **alive;
    updater.checkingSafety_ = false;
    // didAbortWithError may have dropped the handler while the host was answering, leaving nothing
    // to resume.
    if (!updater.installHandler_)
      return updater.refreshMenus();
    if (safe) {
      if (updater.installRetry_)
        updater.installRetry_->invalidate();
      updater.installRetry_.reset();
      // Set before resume() so that checks, toggles and cancelUpdate are refused from here on. The
      // handler moves to a local and the member is emptied explicitly, because a moved-from
      // std::function has no guaranteed state and installHandler_ also marks a waiting
      // installation.
      updater.committingInstallation_ = true;
      const auto resume = std::move(updater.installHandler_);
      updater.installHandler_ = nullptr;
      updater.refreshMenus();
      resume();
      return;
    }
    updater.refreshMenus();
    // Retries repeat, so only the first refusal shows the notice. The flag is set before it opens,
    // which keeps an attempt made meanwhile silent.
    if (!updater.noticedDeferredInstall_) {
      updater.noticedDeferredInstall_ = true;
      updater.showBusyNotice();
      if (!*alive)
        return;
    }
    if (updater.installHandler_)
      updater.armInstallRetry();
  });
}

// presented_ is a flag, not a count: several begins lower the panel once, and a single alertEnd
// raises it again.
void ZindleUpdater::alertBegin() {
  if (presented_)
    return;
  presented_ = true;
  host_.setPanelFloating(false);
}

void ZindleUpdater::alertEnd() {
  presented_ = false;
  host_.setPanelFloating(true);
}

void ZindleUpdater::refreshMenus() {
  if (itemsChanged_)
    itemsChanged_();
}

std::string ZindleUpdater::feedURL() {
  return ZindleUpdatePolicy::feedURL(settings_ ? settings_->host : std::string());
}

std::optional<Failure> ZindleUpdater::mayPerformUpdateCheck() {
  if (host_.nativeUpdateBusy() || host_.updateTerminationChecking() || host_.terminationPending() ||
      committingInstallation_)
    return busyError();
  return std::nullopt;
}

std::optional<Failure> ZindleUpdater::mayProceedWithUpdate(const UpdateItem& item) {
  if (settings_ && ZindleUpdatePolicy::acceptsDownload(item.fileURL, settings_->host) &&
      item.installationType == "application")
    return std::nullopt;
  return Failure(kUpdateErrorDomain, 2, kUpdateAddressRefusedText);
}

void ZindleUpdater::didFindValidUpdate(const UpdateItem& item) {
  availableVersion_ = item.displayVersion;
  refreshMenus();
}

// Always postpones, so the controller has to wait for resume, which runs only after the host's
// later answer. The notice flag is reset for a fresh installation, not when a waiting handler is
// replaced.
bool ZindleUpdater::shouldPostponeRelaunch(const UpdateItem&, std::function<void()> resume) {
  if (!installHandler_)
    noticedDeferredInstall_ = false;
  installHandler_ = std::move(resume);
  attemptInstallation();
  return true;
}

void ZindleUpdater::didAbortWithError(const Failure&) {
  if (installRetry_)
    installRetry_->invalidate();
  installRetry_.reset();
  installHandler_ = nullptr;
  committingInstallation_ = false;
  noticedDeferredInstall_ = false;
  alertEnd();
  refreshMenus();
}

void ZindleUpdater::willShowModalAlert() {
  alertBegin();
}

void ZindleUpdater::didShowModalAlert() {
  alertEnd();
}

void ZindleUpdater::willHandleShowingUpdate(bool handles) {
  if (handles)
    alertBegin();
}

// Leaves installHandler_ and its timer alone, so a postponed installation goes on retrying.
void ZindleUpdater::willFinishUpdateSession() {
  availableVersion_.reset();
  alertEnd();
  refreshMenus();
}

} // namespace zindle
