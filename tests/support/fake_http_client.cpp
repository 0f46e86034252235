/*
 * Queues requests and plays the server for them: get() stores the handler and returns a task, and
 * answer() feeds a scripted reply to the oldest request still waiting. The task and the queue
 * share one pending record, which is how a cancellation made inside a callback is noticed between
 * steps.
 */
#include "support/fake_http_client.h"

namespace zindle::test {
namespace {

class FakeTask : public HttpTask {
public:
  explicit FakeTask(std::shared_ptr<FakeHttpClient::Pending> pending)
      : pending_(std::move(pending)) {}
  // Dropping the task cancels the request, so a caller must keep it for as long as it wants
  // callbacks.
  ~FakeTask() override { cancel(); }
  void cancel() override {
    if (!pending_->done)
      pending_->cancelled = true;
  }

private:
  std::shared_ptr<FakeHttpClient::Pending> pending_;
};

} // namespace

std::unique_ptr<HttpTask> FakeHttpClient::get(HttpRequest request, HttpHandler handler) {
  auto pending = std::make_shared<Pending>();
  pending->request = std::move(request);
  pending->handler = std::move(handler);
  requests.push_back(pending);
  return std::make_unique<FakeTask>(pending);
}

std::size_t FakeHttpClient::waiting() const {
  std::size_t count = 0;
  for (const auto& pending : requests)
    count += !pending->done && !pending->cancelled;
  return count;
}

// True means a waiting request was found, even if its handler then refused the reply or cancelled.
bool FakeHttpClient::answer(const Reply& reply) {
  std::shared_ptr<Pending> pending;
  for (const auto& candidate : requests) {
    if (!candidate->done && !candidate->cancelled) {
      pending = candidate;
      break;
    }
  }
  if (!pending)
    return false;
  delivered = 0;
  // The handler may drop its task while it runs; the copy keeps it callable.
  HttpHandler handler = pending->handler;
  auto finish = [&](std::optional<std::string> error) {
    // Ensures that finished runs at most once and not after a cancellation.
    if (pending->cancelled || pending->done)
      return;
    pending->done = true;
    if (handler.finished)
      handler.finished(std::move(error));
  };
  if (reply.error) {
    finish(reply.error);
    return true;
  }
  const HttpResponse response{reply.status, reply.contentLength, "application/json"};
  if (handler.response && !handler.response(response)) {
    finish(std::string("refused"));
    return true;
  }
  for (const std::string& chunk : reply.chunks) {
    if (pending->cancelled)
      return true;
    const auto* data = reinterpret_cast<const std::uint8_t*>(chunk.data());
    if (handler.chunk && !handler.chunk(std::span(data, chunk.size()))) {
      finish(std::string("refused"));
      return true;
    }
    // Counts accepted chunks only: with chunks of 3 and 5 bytes and the second refused, it stays
    // 3.
    delivered += chunk.size();
  }
  finish(std::nullopt);
  return true;
}

} // namespace zindle::test
