// HttpClient makes HTTPS GET requests on the main loop: no cookies, no cache, no
// redirects (a 3xx is handed over as it came), the system's trust store. The body is
// handed over in pieces as it arrives, so the caller can stop reading at a limit of
// its own; a request can be cancelled at any time. Only https locations are
// requested; anything else fails without a request.
#pragma once

#include "platform/clock.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace zindle {

struct HttpRequest {
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  // The longest wait for the connection or the next piece of data, and for the
  // whole request.
  Duration ioTimeout{10};
  Duration deadline{15};
};

struct HttpResponse {
  unsigned status = 0;
  std::optional<std::uint64_t> contentLength; // as the server announced it
  std::string contentType;
};

// Calls on the main thread, in this order: `response` once the status and headers
// are in; `chunk` for each piece of the body; `finished` once at the end, with no
// error after the whole body, else with the reason. `response` or `chunk` answering
// false cancels the request, which then finishes with an error. Nothing is called
// after the caller cancelled, nor during the call that started the request. The
// task may be destroyed from inside these calls.
struct HttpHandler {
  std::function<bool(const HttpResponse&)> response;
  std::function<bool(std::span<const std::uint8_t>)> chunk;
  std::function<void(std::optional<std::string> error)> finished;
};

// A request under way. Destroying it cancels the request.
class HttpTask {
public:
  virtual ~HttpTask() = default;

  virtual void cancel() = 0;
};

class HttpClient {
public:
  virtual ~HttpClient() = default;

  virtual std::unique_ptr<HttpTask> get(HttpRequest request, HttpHandler handler) = 0;
};

} // namespace zindle
