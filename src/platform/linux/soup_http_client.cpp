#include "platform/linux/soup_http_client.h"

#include "platform/linux/glib_ptr.h"

#include <libsoup/soup.h>

#include <cmath>

namespace zindle {
namespace {

constexpr gsize kReadSize = 16 * 1024;

struct GUriUnref {
  void operator()(GUri* uri) const {
    if (uri)
      g_uri_unref(uri);
  }
};

struct GBytesUnref {
  void operator()(GBytes* bytes) const {
    if (bytes)
      g_bytes_unref(bytes);
  }
};

guint wholeSeconds(Duration duration) {
  const double seconds = std::ceil(duration.count());
  return seconds < 1 ? 1 : seconds > 3600 ? 3600 : static_cast<guint>(seconds);
}

guint milliseconds(Duration duration) {
  const double ms = std::ceil(duration.count() * 1000);
  return ms < 1 ? 1 : ms > 3'600'000 ? 3'600'000 : static_cast<guint>(ms);
}

// One request and everything its callbacks share. Each callback pending on the loop
// holds a reference, so the exchange lives until the last one has come back.
struct Exchange : std::enable_shared_from_this<Exchange> {
  HttpHandler handler;
  GObjectPtr<SoupSession> session;
  GObjectPtr<SoupMessage> message;
  GObjectPtr<GCancellable> cancellable{g_cancellable_new()};
  GObjectPtr<GInputStream> stream;
  guint deadline = 0;
  bool done = false;

  ~Exchange() { removeDeadline(); }

  void removeDeadline() {
    if (deadline) {
      g_source_remove(deadline);
      deadline = 0;
    }
  }

  // Stops the request; the handler hears nothing more.
  void stop() {
    done = true;
    removeDeadline();
    g_cancellable_cancel(cancellable.get());
  }

  void finish(std::optional<std::string> error) {
    if (done)
      return;
    const auto keep = shared_from_this();
    stop();
    if (handler.finished)
      handler.finished(std::move(error));
  }

  void refuse() { finish(std::string("the request was refused by its reader")); }

  // A reference for a callback; the callback takes it back with `adopt`.
  gpointer reference() { return new std::shared_ptr<Exchange>(shared_from_this()); }
  static std::shared_ptr<Exchange> adopt(gpointer data) {
    auto* held = static_cast<std::shared_ptr<Exchange>*>(data);
    std::shared_ptr<Exchange> exchange = std::move(*held);
    delete held;
    return exchange;
  }

  void readNext() {
    g_input_stream_read_bytes_async(stream.get(), kReadSize, G_PRIORITY_DEFAULT, cancellable.get(),
                                    &Exchange::didRead, reference());
  }

  static void didSend(GObject* source, GAsyncResult* result, gpointer data) {
    const auto self = adopt(data);
    GErrorOut error;
    GObjectPtr<GInputStream> stream(
        soup_session_send_finish(SOUP_SESSION(source), result, error.receive()));
    if (self->done)
      return;
    if (!stream)
      return self->finish(std::string(error ? error.get()->message : "no response"));
    self->stream = std::move(stream);

    SoupMessageHeaders* headers = soup_message_get_response_headers(self->message.get());
    HttpResponse response;
    response.status = soup_message_get_status(self->message.get());
    if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH)
      response.contentLength =
          static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers));
    if (const char* type = soup_message_headers_get_content_type(headers, nullptr))
      response.contentType = type;
    if (self->handler.response && !self->handler.response(response))
      return self->refuse();
    if (!self->done)
      self->readNext();
  }

  static void didRead(GObject* source, GAsyncResult* result, gpointer data) {
    const auto self = adopt(data);
    GErrorOut error;
    std::unique_ptr<GBytes, GBytesUnref> bytes(
        g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, error.receive()));
    if (self->done)
      return;
    if (!bytes)
      return self->finish(std::string(error ? error.get()->message : "the reply broke off"));
    gsize size = 0;
    const auto* piece = static_cast<const std::uint8_t*>(g_bytes_get_data(bytes.get(), &size));
    if (size == 0)
      return self->finish(std::nullopt);
    if (self->handler.chunk && !self->handler.chunk(std::span(piece, size)))
      return self->refuse();
    if (!self->done)
      self->readNext();
  }

  static gboolean deadlinePassed(gpointer data) {
    auto* exchange = static_cast<Exchange*>(data);
    exchange->deadline = 0;
    exchange->finish(std::string("the request took too long"));
    return G_SOURCE_REMOVE;
  }

  static gboolean failLater(gpointer data) {
    const auto self = adopt(data);
    self->finish(std::string("only https locations are requested"));
    return G_SOURCE_REMOVE;
  }
};

class SoupTask final : public HttpTask {
public:
  explicit SoupTask(std::shared_ptr<Exchange> exchange) : exchange_(std::move(exchange)) {}
  ~SoupTask() override { cancel(); }

  void cancel() override {
    if (exchange_)
      exchange_->stop();
    exchange_.reset();
  }

private:
  std::shared_ptr<Exchange> exchange_;
};

bool isHttps(GUri* uri) {
  const char* scheme = uri ? g_uri_get_scheme(uri) : nullptr;
  const char* host = uri ? g_uri_get_host(uri) : nullptr;
  return scheme && g_ascii_strcasecmp(scheme, "https") == 0 && host && *host;
}

} // namespace

std::unique_ptr<HttpTask> SoupHttpClient::get(HttpRequest request, HttpHandler handler) {
  auto exchange = std::make_shared<Exchange>();
  exchange->handler = std::move(handler);

  std::unique_ptr<GUri, GUriUnref> uri(
      g_uri_parse(request.url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr));
  GObjectPtr<GTlsDatabase> database;
  GErrorOut databaseError;
  if (!options_.trustedCertificates.empty())
    database.reset(
        g_tls_file_database_new(options_.trustedCertificates.c_str(), databaseError.receive()));
  if (!isHttps(uri.get()) || databaseError) {
    g_idle_add(&Exchange::failLater, exchange->reference());
    return std::make_unique<SoupTask>(exchange);
  }

  // No cookie jar and no cache are added; the content decoder stays, so limits
  // count what the reader gets.
  exchange->session.reset(soup_session_new_with_options("timeout", wholeSeconds(request.ioTimeout),
                                                        "idle-timeout",
                                                        wholeSeconds(request.ioTimeout), nullptr));
  if (database)
    soup_session_set_tls_database(exchange->session.get(), database.get());
  exchange->message.reset(soup_message_new_from_uri("GET", uri.get()));
  soup_message_set_flags(exchange->message.get(), SOUP_MESSAGE_NO_REDIRECT);
  SoupMessageHeaders* headers = soup_message_get_request_headers(exchange->message.get());
  for (const auto& [name, value] : request.headers)
    soup_message_headers_replace(headers, name.c_str(), value.c_str());

  exchange->deadline =
      g_timeout_add(milliseconds(request.deadline), &Exchange::deadlinePassed, exchange.get());
  soup_session_send_async(exchange->session.get(), exchange->message.get(), G_PRIORITY_DEFAULT,
                          exchange->cancellable.get(), &Exchange::didSend, exchange->reference());
  return std::make_unique<SoupTask>(exchange);
}

} // namespace zindle
