// HTTPS GET over libsoup 3, asynchronous on the GLib main loop. The session keeps no
// cookies and no cache (it has neither feature), decodes no content (so lengths are
// the bytes sent) and adds no header beyond Host and its User-Agent; a message never
// follows a redirect. TLS is checked against the system's trusted certificates
// unless a test gives its own database; an invalid certificate fails the request.
// Only https addresses are requested. The body is read in chunks of at most 64 KiB.
#pragma once

#include "platform/http_client.h"

typedef struct _GSocketConnectable GSocketConnectable;
typedef struct _GTlsDatabase GTlsDatabase;
typedef struct _SoupSession SoupSession;

namespace zindle {

class SoupHttpClient final : public HttpClient {
public:
  struct Options {
    std::string userAgent;
    unsigned timeoutSeconds = 30;
    // Tests: certificates trusted in place of the system's, and where every
    // connection goes whatever the address's host (which stays in the request).
    GTlsDatabase* tlsDatabase = nullptr;
    GSocketConnectable* remote = nullptr;
  };

  explicit SoupHttpClient(const Options& options);
  ~SoupHttpClient() override;
  SoupHttpClient(const SoupHttpClient&) = delete;
  SoupHttpClient& operator=(const SoupHttpClient&) = delete;

  std::unique_ptr<HttpRequest> get(const std::string& url, HttpCallbacks callbacks) override;

  struct Transfer;

private:
  SoupSession* session_;
};

} // namespace zindle
