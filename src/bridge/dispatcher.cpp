/*
 * Keeps the routes in a vector and searches it linearly by command name, for registration, flag
 * queries and dispatch alike. Dispatch doesn't look at the flags; they are there for its callers
 * to query beforehand.
 */
#include "bridge/dispatcher.h"

#include <algorithm>
#include <stdexcept>

namespace zindle {

void BridgeRoutes::add(std::string command, unsigned flags, Handler handler) {
  // Tested before the command is moved from, so the message can still name it.
  if (!handler || find(command))
    throw std::logic_error("bridge route added twice or without a handler: " + command);
  routes_.push_back({std::move(command), flags, std::move(handler)});
}

const BridgeRoutes::Route* BridgeRoutes::find(std::string_view command) const {
  // The pointer leads into the vector, so a later add may leave it dangling.
  const auto route = std::ranges::find(routes_, command, &Route::command);
  return route == routes_.end() ? nullptr : &*route;
}

bool BridgeRoutes::has(std::string_view command, Flag flag) const {
  const Route* route = find(command);
  // An unknown command carries no flag; the refusal comes from dispatch.
  return route && route->has(flag);
}

std::vector<std::string> BridgeRoutes::commands(Flag flag) const {
  std::vector<std::string> names;
  for (const Route& route : routes_) {
    if (route.has(flag))
      names.push_back(route.command);
  }
  return names;
}

void BridgeRoutes::dispatch(std::string_view command, const Json& payload,
                            const ReplyCallback& reply) const {
  if (const Route* route = find(command))
    return route->handler(payload, reply);
  reply(std::nullopt, std::string(kUnsupportedCommand));
}

} // namespace zindle
