// An HTTP client without a network: it records every request and keeps its
// callbacks, so a test answers (or never answers) as a server would.
#pragma once

#include "platform/http_client.h"

#include <memory>
#include <string>
#include <vector>

namespace zindle::test {

class FakeHttpClient : public HttpClient {
public:
  struct Pending {
    std::string url;
    HttpCallbacks callbacks;
    bool cancelled = false;
  };

  std::unique_ptr<HttpRequest> get(const std::string& url, HttpCallbacks callbacks) override {
    auto pending = std::make_shared<Pending>(Pending{url, std::move(callbacks)});
    requests.push_back(pending);
    struct Request : HttpRequest {
      explicit Request(std::shared_ptr<Pending> p) : pending(std::move(p)) {}
      ~Request() override { pending->cancelled = true; }
      std::shared_ptr<Pending> pending;
    };
    return std::make_unique<Request>(pending);
  }

  // Answers the request at `index` with a whole response, unless it was cancelled.
  void answer(std::size_t index, int status, const std::string& type, const std::string& body) {
    const auto pending = requests.at(index);
    if (pending->cancelled || !pending->callbacks.response({status, type, body.size()}))
      return;
    if (pending->cancelled || !pending->callbacks.data(body))
      return;
    if (!pending->cancelled)
      pending->callbacks.finished(std::nullopt);
  }

  std::vector<std::shared_ptr<Pending>> requests;
};

} // namespace zindle::test
