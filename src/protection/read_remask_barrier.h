// ReadRemaskBarrier remembers the revoked read leases whose revealed values the web
// front end has not yet confirmed as masked again. Every recorded revocation starts
// a new generation, and only the answer to the question of the current generation
// clears the barrier: an answer to an older question, which did not list the leases
// revoked since, changes nothing. While anything is pending the privacy shield
// covers the page. Main thread only.
#pragma once

#include "protection/read_sessions.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zindle {

class ReadRemaskBarrier {
public:
  // One question to the page: every lease pending when it was asked.
  struct Request {
    std::uint64_t generation = 0;
    std::vector<ProtectedReadSessions::Revoked> revoked;
  };

  // `generation` other than 0 only for tests of the wrap-around.
  explicit ReadRemaskBarrier(std::uint64_t generation = 0) : generation_(generation) {}

  bool requiresShield() const { return !pending_.empty(); }
  std::optional<Request> request() const;
  // An empty list changes nothing; otherwise one new generation (wrapping), and
  // each lease kept once.
  void record(const std::vector<ProtectedReadSessions::Revoked>& revoked);
  // True, and everything pending dropped, only for a successful answer to the
  // question of the current generation while something is pending.
  bool acknowledge(const Request& request, bool succeeded);

  std::uint64_t generation() const { return generation_; }

private:
  std::uint64_t generation_ = 0;
  std::map<std::string, ProtectedReadSessions::Revoked> pending_; // by lease id
};

} // namespace zindle
