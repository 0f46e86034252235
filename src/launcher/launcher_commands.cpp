#include "app/app_delegate.h"

namespace zindle {

void AppDelegate::glass(const Json& payload, const ReplyCallback& reply) {
  if (shell_.glass)
    shell_.glass->update(payload);
  reply(Json(true), std::nullopt);
}

void AppDelegate::interfaceSoundSettings(const Json& payload, const ReplyCallback& reply) {
  shell_.interfaceSounds->configure(payload.is_object() ? payload : Json::object());
  reply(Json(true), std::nullopt);
}

void AppDelegate::interfaceSound(const Json& payload, const ReplyCallback& reply) {
  const auto name = stringMember(payload, "cue");
  const auto cue = name ? InterfaceSounds::cue(*name) : std::nullopt;
  if (!cue)
    return reply(std::nullopt, std::string(kUnknownSoundCue));
  if (const Json* settings = objectMember(payload, "settings"))
    shell_.interfaceSounds->configure(*settings);
  reply(Json(shell_.interfaceSounds->play(*cue)), std::nullopt);
}

} // namespace zindle
