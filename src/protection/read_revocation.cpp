#include "app/app_delegate.h"

#include <algorithm>
#include <set>

namespace zindle {

ProtectedReadSessions& AppDelegate::readSessions() {
  if (!protection_.readSessions)
    protection_.readSessions = std::make_unique<ProtectedReadSessions>(protection_.accessGate);
  return *protection_.readSessions;
}

void AppDelegate::revokeReadSessions(const std::vector<ProtectedReadSessions::Revoked>& revoked) {
  if (revoked.empty())
    return scheduleReadSessionExpiry();

  // The native list drops every revealed protected value before it is refreshed.
  if (nativeCards().view)
    nativeCards().view->clearSensitiveContent();
  refreshNativeCards();
  protection_.readRemaskBarrier.record(revoked);
  if (shell_.window)
    shell_.window->showPrivacyShield();
  // Text selected on the page may hold a revealed value.
  platform_.pasteboard.releasePrimarySelection();

  std::set<std::string> done;
  for (const auto& lease : revoked)
    if (done.insert(lease.leaseID).second)
      closeReadPresentations(lease.leaseID);

  requestReadRemaskAcknowledgment();
  scheduleReadSessionExpiry();
}

void AppDelegate::closeReadPresentations(const std::string& leaseID) {
  if (protection_.protectedClipboard.leaseID == leaseID)
    clearProtectedClipboard();
  // Ending a sheet runs its completion, which finds itself no longer registered.
  for (const auto& sheet : windows_.readSessionSheets.cancel(leaseID))
    if (sheet->isOpen())
      sheet->end(sheet_response::cancel);
  auto& windows = windows_.readSessionWindows;
  if (auto entry = windows.find(leaseID); entry != windows.end()) {
    const std::set<std::string> tokens = std::move(entry->second);
    windows.erase(entry);
    windows_.cardWindows.close(tokens);
  }
}

void AppDelegate::requestReadRemaskAcknowledgment() {
  std::optional<ReadRemaskBarrier::Request> request = protection_.readRemaskBarrier.request();
  if (!request || !shell_.web)
    return;
  Json list = Json::array();
  for (const auto& lease : request->revoked)
    list.push_back({{"id", lease.cardID}, {"leaseID", lease.leaseID}});
  std::string text;
  try {
    text = toJsonText(list);
  } catch (const std::exception&) {
    return;
  }
  // Only a Boolean true counts: a missing function or a throw fails the script, and
  // a promise, a string or a number is no confirmation.
  shell_.web->evaluateScriptValue(
      "window.quovinRemaskReads(" + text + ")",
      [weak = weakSelf(), request = std::move(*request)](std::optional<Json> value) {
        const auto self = weak.lock();
        if (!self)
          return;
        const bool confirmed = value && value->is_boolean() && value->get<bool>();
        if (self->protection_.readRemaskBarrier.acknowledge(request, confirmed))
          self->restoreWebAfterRemasking();
      });
}

void AppDelegate::scheduleReadSessionExpiry() {
  if (auto timer = std::move(protection_.readSessionExpiry))
    timer->invalidate();
  const std::optional<double> delay = readSessions().nextExpiryDelay();
  if (!delay)
    return;
  // A pending revocation gives 0: it is handed over a moment later.
  protection_.readSessionExpiry = platform_.scheduler.scheduleTimer(
      Duration(std::max(*delay, 0.001)), false, TimerMode::common, [weak = weakSelf()] {
        if (const auto self = weak.lock())
          self->revokeReadSessions(self->readSessions().expire());
      });
}

void AppDelegate::restoreWebAfterRemasking() {
  if (!readWindowAvailable())
    return;
  if (protection_.readRemaskBarrier.requiresShield())
    return requestReadRemaskAcknowledgment();
  shell_.window->hidePrivacyShield();
}

} // namespace zindle
