// HttpClient over libsoup 3 on the GLib main loop. Each request gets a session of
// its own, so its I/O timeout is its own; a session has no cookie jar and no cache,
// redirects are not followed, and TLS is checked against the system's trust store
// (or, for tests, against the certificates of one file).
#pragma once

#include "platform/http_client.h"

#include <filesystem>

namespace zindle {

class SoupHttpClient final : public HttpClient {
public:
  struct Options {
    // Certificates trusted in place of the system store; empty: the system store.
    std::filesystem::path trustedCertificates;
  };

  SoupHttpClient() = default;
  explicit SoupHttpClient(Options options) : options_(std::move(options)) {}

  std::unique_ptr<HttpTask> get(HttpRequest request, HttpHandler handler) override;

private:
  Options options_;
};

} // namespace zindle
