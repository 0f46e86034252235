#include "app/app_delegate.h"

#include "base/uuid.h"

namespace zindle {
namespace {

bool isProtectedCard(const Json& card) {
  const Json* flag = member(card, "protected");
  return flag && flag->is_boolean() && flag->get<bool>();
}

} // namespace

ReplyCallback AppDelegate::alertReply() {
  return [weak = weakSelf()](std::optional<Json>, std::optional<std::string> error) {
    if (!error)
      return;
    if (const auto self = weak.lock())
      self->errorAlert(*error);
  };
}

void AppDelegate::presentCard(const Json& card, std::optional<SecretBytes> attachment, bool editing,
                              std::optional<ProtectedReadSessions::Entry> session) {
  if (editing && isProtectedCard(card)) {
    // The protected editor opens here under an edit lease of its own, derived from
    // the read lease; without a read lease nothing opens.
    return;
  }
  const std::optional<std::string> id = stringMember(card, "id");
  if (!id)
    return;
  const std::string token = makeUuid();
  const bool protectedCard = isProtectedCard(card);

  NativeCardWindow::Options options;
  options.card = card;
  options.attachment = std::move(attachment);
  if (session)
    options.viewLifetime = readSessions().remaining(*session);

  const auto registered = [weak = weakSelf(), token] {
    const auto self = weak.lock();
    return self && self->windows_.cardWindows.get(token) != nullptr;
  };
  const auto parentWindow = [weak = weakSelf(), token]() -> std::weak_ptr<NativeCardWindow> {
    const auto self = weak.lock();
    if (!self)
      return {};
    return self->windows_.cardWindows.get(token);
  };
  const Json idPayload = Json{{"id", *id}};

  auto& actions = options.actions;
  actions.copy = [weak = weakSelf(), idPayload, registered] {
    if (const auto self = weak.lock())
      self->copyCard(idPayload, registered, self->alertReply());
  };
  actions.copySelection = [weak = weakSelf(), session, registered](const std::string& text) {
    const auto self = weak.lock();
    if (!self || !registered() || !session || !self->validReadSession(*session))
      return false;
    self->copyProtected(text, session->leaseID, self->readSessions().remaining(*session));
    return true;
  };
  actions.exportFile = [weak = weakSelf(), idPayload, registered, parentWindow] {
    if (const auto self = weak.lock())
      self->fileAction(idPayload, true, parentWindow(), registered, self->alertReply());
  };
  actions.source = [weak = weakSelf(), idPayload, registered, parentWindow] {
    if (const auto self = weak.lock())
      self->revealSourceFile(idPayload, parentWindow(), registered, self->alertReply());
  };
  const std::optional<std::string> leaseID =
      session ? std::optional(session->leaseID) : std::nullopt;
  actions.closed = [weak = weakSelf(), token, leaseID, protectedCard] {
    const auto self = weak.lock();
    if (!self)
      return;
    self->windows_.cardWindows.removeValue(token);
    if (!leaseID)
      return;
    auto& sets = self->windows_.readSessionWindows;
    if (const auto set = sets.find(*leaseID); set != sets.end())
      set->second.erase(token);
    if (protectedCard && self->protection_.protectedClipboard.leaseID == *leaseID)
      self->clearProtectedClipboard();
  };

  auto window = NativeCardWindow::make(cardWindowServices(), std::move(options));
  if (leaseID)
    windows_.readSessionWindows[*leaseID].insert(token);
  windows_.cardWindows.set(token, window);
  window->showWindow();
}

} // namespace zindle
