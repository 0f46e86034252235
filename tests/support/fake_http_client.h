// An HTTP client whose requests wait until the test answers them. Each request is
// kept with its handler; answer() plays a response through the handler the way the
// real client does: refusals cancel, and nothing is called once the caller
// cancelled or dropped the task.
#pragma once

#include "platform/http_client.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zindle::test {

class FakeHttpClient : public HttpClient {
public:
  struct Pending {
    HttpRequest request;
    HttpHandler handler;
    bool cancelled = false;
    bool done = false;
  };

  // What one request gets: a status with headers and body pieces, or a transport
  // error in place of any response.
  struct Reply {
    unsigned status = 200;
    std::optional<std::uint64_t> contentLength{};
    std::vector<std::string> chunks{};
    std::optional<std::string> error{};
  };

  std::unique_ptr<HttpTask> get(HttpRequest request, HttpHandler handler) override;

  // Answers the oldest request still waiting; false when none waits. How many body
  // bytes the handler took is left in `delivered`.
  bool answer(const Reply& reply);
  std::size_t waiting() const;

  // Every request made, in order.
  std::vector<std::shared_ptr<Pending>> requests;
  std::size_t delivered = 0;
};

} // namespace zindle::test
