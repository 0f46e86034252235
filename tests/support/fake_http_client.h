// An HTTP client without a network: it records every request and keeps its
// callbacks, so a test answers (or never answers) as a server would.
#pragma once

#include "platform/http_client.h"

#include <memory>
#include <optional>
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

  ~FakeHttpClient() override;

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

  // Answers the request at `index` piece by piece, with the Content-Length given
  // (or none), unless it was cancelled; `delivered` keeps how many body bytes the
  // reader took.
  void answerInChunks(std::size_t index, int status, std::optional<std::uint64_t> contentLength,
                      const std::vector<std::string>& chunks) {
    const auto pending = requests.at(index);
    delivered = 0;
    if (pending->cancelled ||
        !pending->callbacks.response({status, "application/json", contentLength}))
      return;
    for (const std::string& chunk : chunks) {
      if (pending->cancelled || !pending->callbacks.data(chunk))
        return;
      delivered += chunk.size();
    }
    if (!pending->cancelled)
      pending->callbacks.finished(std::nullopt);
  }
  // The request at `index` fails as a lost connection would.
  void fail(std::size_t index, const std::string& error) {
    const auto pending = requests.at(index);
    if (!pending->cancelled)
      pending->callbacks.finished(error);
  }

  std::vector<std::shared_ptr<Pending>> requests;
  std::size_t delivered = 0;
};

} // namespace zindle::test
