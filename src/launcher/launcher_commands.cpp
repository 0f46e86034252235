/*
 * Passes the page's glass and sound commands to the objects in state_ and answers them. The stored
 * settings reach the sounds through the same configure call as the page's.
 */
#include "launcher/launcher_controller.h"

namespace zindle {

void LauncherController::glass(const Json& payload, const ReplyCallback& reply) {
  // The glass is made with the panel; before that the payload is ignored and still answered with
  // true.
  if (state_.glass)
    state_.glass->update(payload);
  reply(Json(true), std::nullopt);
}

void LauncherController::interfaceSoundSettings(const Json& payload, const ReplyCallback& reply) {
  state_.interfaceSounds->configure(payload.is_object() ? payload : Json::object());
  reply(Json(true), std::nullopt);
}

void LauncherController::interfaceSound(const Json& payload, const ReplyCallback& reply) {
  const auto name = stringMember(payload, "cue");
  const auto cue = name ? InterfaceSounds::cue(*name) : std::nullopt;
  if (!cue)
    return reply(std::nullopt, std::string(kUnknownSoundCue));
  // Applied before playing, so this cue already follows them, and they remain in force afterwards.
  if (const Json* settings = objectMember(payload, "settings"))
    state_.interfaceSounds->configure(*settings);
  reply(Json(state_.interfaceSounds->play(*cue)), std::nullopt);
}

void LauncherController::alertCommand(const Json&, const ReplyCallback& reply) {
  setPending(true);
  reply(Json(true), std::nullopt);
}

void LauncherController::configureInterfaceSounds() {
  // If either level is missing, the empty object names no theme and sounds stay off.
  const Json* content = objectMember(stateDocument(store_), "privateContent");
  const Json* settings = content ? objectMember(*content, "settings") : nullptr;
  state_.interfaceSounds->configure(settings ? *settings : Json::object());
}

} // namespace zindle
