/*
 * Runs each HTTPS GET as a chain of asynchronous libsoup calls: get() sends the message, sent()
 * passes the status and headers on, and chunkRead() and readNext() alternate until the body ends.
 * The steps share one Transfer, kept alive by the caller's SoupRequest and by whichever operation
 * is pending. Its over flag decides whether callbacks may still run: once it is set, a late
 * completion only releases what it holds.
 */
#include "platform/linux/soup_http_client.h"

#include "platform/linux/glib_ptr.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <vector>

namespace zindle {

struct SoupHttpClient::Transfer {
  HttpCallbacks callbacks;
  GObjectPtr<GCancellable> cancellable{g_cancellable_new()};
  GObjectPtr<SoupMessage> message;
  GObjectPtr<GInputStream> stream;
  bool over = false; // finished, stopped by a callback or cancelled

  // Ends the transfer without calling finished, for a callback that returned false or a request
  // that was dropped. A send or read still pending completes later, finds over set and reports
  // nothing.
  void stop() {
    over = true;
    g_cancellable_cancel(cancellable.get());
    if (stream)
      g_input_stream_close_async(stream.get(), G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
  }

  void finish(std::optional<std::string> error) {
    over = true;
    if (stream)
      g_input_stream_close_async(stream.get(), G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
    // The copy keeps the function alive for the length of its own call, whatever that call does to
    // the request.
    const auto finished = callbacks.finished;
    if (finished)
      finished(std::move(error));
  }
};

namespace {

constexpr gsize kChunkSize = 64 * 1024;

using TransferRef = std::shared_ptr<SoupHttpClient::Transfer>;

// Each pending operation holds the transfer until its callback has run.
gpointer hold(const TransferRef& transfer) {
  // The shared pointer goes on the heap to pass through a C gpointer. Each hold() needs exactly
  // one take(): without it the transfer leaks, and a second would free it twice.
  return new TransferRef(transfer);
}

TransferRef take(gpointer data) {
  auto* held = static_cast<TransferRef*>(data);
  TransferRef transfer = std::move(*held);
  delete held;
  return transfer;
}

class SoupRequest final : public HttpRequest {
public:
  explicit SoupRequest(TransferRef transfer) : transfer_(std::move(transfer)) {}
  ~SoupRequest() override {
    // After a finish over is already true, so the stream is not closed a second time.
    if (!transfer_->over)
      transfer_->stop();
    transfer_->over = true;
  }

private:
  TransferRef transfer_;
};

void readNext(const TransferRef& transfer);

void chunkRead(GObject* source, GAsyncResult* result, gpointer data) {
  const TransferRef transfer = take(data);
  GErrorOut error;
  GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, error.receive());
  // Checked before the error, so that a cancelled read is not reported as a failure. A read that
  // had already succeeded still brings bytes, which are released here.
  if (transfer->over) {
    if (bytes)
      g_bytes_unref(bytes);
    return;
  }
  if (!bytes)
    return transfer->finish(error ? error.get()->message : "read failed");
  gsize size = 0;
  const auto* chunk = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  // An empty block, unlike a null one, is the regular end of the body.
  if (size == 0) {
    g_bytes_unref(bytes);
    return transfer->finish(std::nullopt);
  }
  // The view points into bytes, so it is valid only during the call; a callback that keeps the
  // data must copy it.
  const bool more = transfer->callbacks.data(std::string_view(chunk, size));
  g_bytes_unref(bytes);
  // The callback may have destroyed the request, which has then already run stop().
  if (transfer->over)
    return;
  if (!more)
    return transfer->stop();
  readNext(transfer);
}

void readNext(const TransferRef& transfer) {
  g_input_stream_read_bytes_async(transfer->stream.get(), kChunkSize, G_PRIORITY_DEFAULT,
                                  transfer->cancellable.get(), chunkRead, hold(transfer));
}

HttpResponse responseOf(SoupMessage* message) {
  HttpResponse response;
  response.status = static_cast<int>(soup_message_get_status(message));
  SoupMessageHeaders* headers = soup_message_get_response_headers(message);
  if (const char* type = soup_message_headers_get_content_type(headers, nullptr)) {
    // The type comes without its parameters: "Text/HTML; charset=utf-8" ends up as "text/html".
    response.contentType = type;
    std::ranges::transform(response.contentType, response.contentType.begin(),
                           [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
  }
  // A chunked body, or one that ends with the connection, declares no length, and contentLength
  // then stays as constructed.
  if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH)
    response.contentLength =
        static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers));
  return response;
}

void sent(GObject* source, GAsyncResult* result, gpointer data) {
  const TransferRef transfer = take(data);
  GErrorOut error;
  GInputStream* stream = soup_session_send_finish(SOUP_SESSION(source), result, error.receive());
  // Stored before over is checked, so that a stream arriving after a stop is still released with
  // the transfer.
  transfer->stream.reset(stream);
  if (transfer->over)
    return;
  if (!stream)
    return transfer->finish(error ? error.get()->message : "request failed");
  const bool more = transfer->callbacks.response(responseOf(transfer->message.get()));
  if (transfer->over)
    return;
  if (!more)
    return transfer->stop();
  readNext(transfer);
}

} // namespace

SoupHttpClient::SoupHttpClient(const Options& options) {
  session_ = SOUP_SESSION(g_object_new(
      SOUP_TYPE_SESSION, "user-agent", options.userAgent.c_str(), "timeout", options.timeoutSeconds,
      "idle-timeout", options.timeoutSeconds, "remote-connectable", options.remote, nullptr));
  soup_session_remove_feature_by_type(session_, SOUP_TYPE_CONTENT_DECODER);
  if (options.tlsDatabase)
    soup_session_set_tls_database(session_, options.tlsDatabase);
}

SoupHttpClient::~SoupHttpClient() {
  soup_session_abort(session_);
  g_object_unref(session_);
}

std::unique_ptr<HttpRequest> SoupHttpClient::get(const std::string& url, HttpCallbacks callbacks) {
  auto transfer = std::make_shared<Transfer>();
  transfer->callbacks = std::move(callbacks);
  GUri* uri = g_uri_parse(url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
  if (!uri || g_strcmp0(g_uri_get_scheme(uri), "https") != 0) {
    if (uri)
      g_uri_unref(uri);
    // Told later, as every outcome is.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          // By now the caller holds its request, and dropping that before this turn keeps finished
          // from being called.
          const TransferRef held = take(data);
          if (!held->over)
            held->finish("not an https address");
          return G_SOURCE_REMOVE;
        },
        hold(transfer), nullptr);
    return std::make_unique<SoupRequest>(transfer);
  }
  transfer->message.reset(soup_message_new_from_uri(SOUP_METHOD_GET, uri));
  g_uri_unref(uri);
  soup_message_add_flags(transfer->message.get(), SOUP_MESSAGE_NO_REDIRECT);
  soup_session_send_async(session_, transfer->message.get(), G_PRIORITY_DEFAULT,
                          transfer->cancellable.get(), sent, hold(transfer));
  return std::make_unique<SoupRequest>(transfer);
}

} // namespace zindle
