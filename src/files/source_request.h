// One request to show a file card's source file, held from the command to its one
// reply: by the reveal, and while the reconnection panel is open by its completion.
#pragma once

#include "files/files_controller.h"

namespace zindle {

struct FilesController::SourceRequest {
  std::string cardID;
  std::optional<ProtectedReadSessions::Entry> lease; // a protected card's read lease
  ParentWindow parentWindow;
  std::function<bool()> sourceValid;
  ReplyCallback reply;
  AccessGate::Ticket ticket; // bounds the whole request, the panel included

  // The lease's key while the lease lasts; null for an ordinary card.
  const SecretBytes* key() const { return lease ? lease->key.get() : nullptr; }
};

inline constexpr const char* kRevealFailedText =
    "폴더를 열지 못했어요. 파일 관리자가 있는지 확인해주세요.";

// What a request answers once the file manager was asked: true, or why nothing
// shows, so that a desktop without a file manager does not look like a dead button.
inline std::function<void(bool shown)> revealReply(ReplyCallback reply) {
  return [reply = std::move(reply)](bool shown) {
    if (!shown)
      return reply(std::nullopt, std::string(kRevealFailedText));
    reply(Json(true), std::nullopt);
  };
}

} // namespace zindle
