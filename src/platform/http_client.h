// HttpClient makes HTTPS GET requests on the main loop. It keeps no cookies and no
// cache, follows no redirect (a 3xx comes back as the response it is), checks TLS
// against the system's trusted certificates and sends no header of its own beyond
// the User-Agent it was made with. The body arrives in chunks as it is read, so a
// caller can stop at a size limit. Every callback runs later, on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zindle {

struct HttpResponse {
  int status = 0;
  // The media type of Content-Type in lower case, without parameters; empty when
  // the response has none.
  std::string contentType;
  std::optional<std::uint64_t> contentLength;
};

struct HttpCallbacks {
  // The status line and headers arrived. Returning false ends the request there.
  std::function<bool(const HttpResponse& response)> response;
  // The next piece of the body. Returning false ends the request there.
  std::function<bool(std::string_view chunk)> data;
  // The request ended: the body was read to its end (no error) or it failed (the
  // error's text: no connection, TLS, timeout, a broken transfer). Called once,
  // unless a callback above returned false or the request was cancelled first.
  std::function<void(std::optional<std::string> error)> finished;
};

// A request in progress. Destroying it cancels the request; no callback runs after.
class HttpRequest {
public:
  virtual ~HttpRequest() = default;
};

class HttpClient {
public:
  virtual ~HttpClient() = default;

  virtual std::unique_ptr<HttpRequest> get(const std::string& url, HttpCallbacks callbacks) = 0;
};

} // namespace zindle
