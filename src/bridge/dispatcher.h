// The one table every request of the page and of the native card list goes through:
// each command's handler and what the message bridge checks before handing a
// message from the page on. The composition root fills it once at the start.
#pragma once

#include "base/json.h"
#include "bridge/reply.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zindle {

// The answer to a command the page may not send, or not with that payload.
inline constexpr const char* kUnsupportedCommand = "지원하지 않는 요청";

class BridgeRoutes {
public:
  // What the message bridge checks before a message from the page reaches the handler.
  enum Flag : unsigned {
    none = 0,
    // The command changes stored data: the page must prove it holds the current
    // store's epoch.
    epochGuarded = 1u << 0,
    // The command reveals protected content, which only the page's own card list shows.
    reveal = 1u << 1,
  };
  // Answers through `reply` exactly once, itself or by handing it on.
  using Handler = std::function<void(const Json& payload, const ReplyCallback& reply)>;

  struct Route {
    std::string command;
    unsigned flags = none;
    Handler handler;

    bool has(Flag flag) const { return (flags & flag) != 0; }
  };

  // Routes are tested in the order they were added; a command is added once.
  void add(std::string command, unsigned flags, Handler handler);
  const Route* find(std::string_view command) const;
  bool has(std::string_view command, Flag flag) const;
  // The names of the commands that carry `flag`, in the table's order.
  std::vector<std::string> commands(Flag flag) const;

  // Runs the command's handler, or answers that the command is not supported.
  void dispatch(std::string_view command, const Json& payload, const ReplyCallback& reply) const;

private:
  std::vector<Route> routes_;
};

} // namespace zindle
