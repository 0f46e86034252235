// One request to show a file card's source file, held from the command to its one
// reply: by the reveal, and while the reconnection panel is open by its completion.
#pragma once

#include "app/app_delegate.h"

namespace zindle {

struct AppDelegate::SourceRequest {
  std::string cardID;
  std::optional<ProtectedReadSessions::Entry> lease; // a protected card's read lease
  ParentWindow parentWindow;
  std::function<bool()> sourceValid;
  ReplyCallback reply;
  AccessGate::Ticket ticket; // bounds the whole request, the panel included

  // The lease's key while the lease lasts; null for an ordinary card.
  const SecretBytes* key() const { return lease ? lease->key.get() : nullptr; }
};

} // namespace zindle
