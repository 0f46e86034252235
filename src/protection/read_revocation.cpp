#include "protection/read_access.h"

#include "bridge/panel_controller.h"

#include <algorithm>
#include <set>

namespace zindle {

ProtectedReadSessions& ReadAccess::readSessions() {
  if (!reads_.readSessions)
    reads_.readSessions = std::make_unique<ProtectedReadSessions>(accessGate_);
  return *reads_.readSessions;
}

void ReadAccess::expireLeases() {
  revokeReadSessions(readSessions().expire());
}

void ReadAccess::revokeChangedLeases(const CardStore& cards) {
  revokeReadSessions(readSessions().invalidateChanged(
      [&cards](const std::string& id) { return cards.protectedCards().protectedRevision(id); }));
}

void ReadAccess::revokeReadSessions(const std::vector<ProtectedReadSessions::Revoked>& revoked) {
  if (revoked.empty())
    return scheduleReadSessionExpiry();

  // The native list drops every revealed protected value before it is refreshed.
  observers_.notify([&](ProtectedContentObserver& o) { o.readLeasesRevoked(revoked); });
  reads_.readRemaskBarrier.record(revoked);
  if (PanelWindow* window = panel_.window())
    window->showPrivacyShield();
  // Text selected on the page may hold a revealed value.
  platform_.pasteboard.releasePrimarySelection();

  std::set<std::string> done;
  for (const auto& lease : revoked)
    if (done.insert(lease.leaseID).second)
      closeReadPresentations(lease.leaseID);

  requestReadRemaskAcknowledgment();
  scheduleReadSessionExpiry();
}

void ReadAccess::closeReadPresentations(const std::string& leaseID) {
  withdrawProtectedCopy(leaseID);
  // Ending a sheet runs its completion, which finds itself no longer registered.
  for (const auto& sheet : reads_.readSheets.cancel(leaseID))
    if (sheet->isOpen())
      sheet->end(sheet_response::cancel);
  observers_.notify([&](ProtectedContentObserver& o) { o.readLeaseClosed(leaseID); });
}

void ReadAccess::requestReadRemaskAcknowledgment() {
  std::optional<ReadRemaskBarrier::Request> request = reads_.readRemaskBarrier.request();
  WebView* web = panel_.web();
  if (!request || !web)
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
  web->evaluateScriptValue(
      "window.quovinRemaskReads(" + text + ")",
      [weak = weakSelf(), request = std::move(*request)](std::optional<Json> value) {
        const auto self = weak.lock();
        if (!self)
          return;
        const bool confirmed = value && value->is_boolean() && value->get<bool>();
        if (self->reads_.readRemaskBarrier.acknowledge(request, confirmed))
          self->restoreWebAfterRemasking();
      });
}

void ReadAccess::scheduleReadSessionExpiry() {
  if (auto timer = std::move(reads_.readSessionExpiry))
    timer->invalidate();
  const std::optional<double> delay = readSessions().nextExpiryDelay();
  if (!delay)
    return;
  // A pending revocation gives 0: it is handed over a moment later.
  reads_.readSessionExpiry = platform_.scheduler.scheduleTimer(
      Duration(std::max(*delay, 0.001)), false, TimerMode::common, [weak = weakSelf()] {
        if (const auto self = weak.lock())
          self->expireLeases();
      });
}

void ReadAccess::restoreWebAfterRemasking() {
  if (!readWindowAvailable())
    return;
  if (reads_.readRemaskBarrier.requiresShield())
    return requestReadRemaskAcknowledgment();
  panel_.window()->hidePrivacyShield();
}

} // namespace zindle
