// The libsoup client and the exchange rates over real HTTPS: a SoupServer on
// 127.0.0.1 with a certificate made for the test, which the client is told to trust.
// A good table comes through (with "Accept: application/json" and no cookie); a
// 404, a redirection (whose target is never asked for), an announced or streamed
// body over the limit (reading stops near 32,000 bytes), a server that stalls and
// an http location all fail with the one text. The page then shows the rates.
#include "app/app_delegate.h"
#include "bridge/panel_controller.h"
#include "companions/exchange_rates.h"
#include "https_server.h"
#include "platform/linux/glib_scheduler.h"
#include "platform/linux/gtk_panel_window.h"
#include "platform/linux/soup_http_client.h"
#include "platform/linux/webkit_web_view.h"
#include "support/fake_platform.h"
#include "support/page_script.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

namespace zindle::http_client_test {
namespace {

using test::evaluate;
using test::spinUntil;
using test::waitFor;

constexpr const char* kFailure =
    "환율을 불러오지 못했어요. 인터넷 연결을 확인한 뒤 다시 시도해 주세요.";
constexpr const char* kTable = R"([{"date":"2024-05-01","base":"USD","quote":"KRW","rate":1350.5},)"
                               R"({"date":"2024-05-01","base":"USD","quote":"EUR","rate":0.93},)"
                               R"({"date":"2024-04-30","base":"USD","quote":"JPY","rate":155.25}])";

// Counts the body bytes the reader took.
struct CountingClient : HttpClient {
  explicit CountingClient(HttpClient& inner) : inner(inner) {}
  std::unique_ptr<HttpRequest> get(const std::string& url, HttpCallbacks callbacks) override {
    auto data = std::move(callbacks.data);
    callbacks.data = [this, data](std::string_view chunk) {
      const bool taken = data(chunk);
      if (taken)
        bytes += chunk.size();
      return taken;
    };
    return inner.get(url, std::move(callbacks));
  }
  HttpClient& inner;
  std::size_t bytes = 0;
};

// The client as the application makes it for the rates, trusting the test's server.
SoupHttpClient::Options ratesClient(GTlsDatabase* trusted, unsigned timeoutSeconds = 10) {
  return {.userAgent = "Zindle/test",
          .timeoutSeconds = timeoutSeconds,
          .headers = {{"Accept", "application/json"}},
          .tlsDatabase = trusted};
}

void reply(SoupServerMessage* message, unsigned status, const std::string& body) {
  soup_server_message_set_status(message, status, nullptr);
  soup_server_message_set_response(message, "application/json", SOUP_MEMORY_COPY, body.data(),
                                   body.size());
}

class HttpsTest : public ::testing::Test {
protected:
  HttpsTest()
      : server_(temp_.path()),
        trusted_(g_tls_file_database_new(server_.certificateFile().c_str(), nullptr)),
        client_(ratesClient(trusted_.get())), counting_(client_) {}

  // One forced fetch over the real client; its result, or nothing when none came.
  std::optional<ExchangeRates::Result> fetch(const std::string& endpoint,
                                             Duration deadline = Duration(15)) {
    ExchangeRates rates(nullptr, counting_, clock_, scheduler_,
                        {.endpoint = endpoint, .deadline = deadline});
    std::optional<ExchangeRates::Result> result;
    rates.fetch(true, [&](const ExchangeRates::Result& r) { result = r; });
    spinUntil([&] { return result.has_value(); });
    return result;
  }
  std::string endpoint() const { return *ExchangeRates::endpointFor(server_.host()); }

  // 10 MB in pieces of 16 KiB, each written only once the one before has gone out.
  static constexpr int kStreamPieces = 640;
  void stream(SoupServerMessage* message) {
    soup_server_message_set_status(message, 200, nullptr);
    soup_message_headers_set_encoding(soup_server_message_get_response_headers(message),
                                      SOUP_ENCODING_CHUNKED);
    SoupMessageBody* body = soup_server_message_get_response_body(message);
    soup_message_body_set_accumulate(body, FALSE);
    soup_message_body_append(body, SOUP_MEMORY_COPY, "[", 1);
    g_signal_connect(message, "wrote-chunk", G_CALLBACK(+[](SoupServerMessage* m, gpointer self) {
                       static_cast<HttpsTest*>(self)->nextPiece(m);
                     }),
                     this);
  }
  void nextPiece(SoupServerMessage* message) {
    SoupMessageBody* body = soup_server_message_get_response_body(message);
    if (piecesWritten_ == kStreamPieces) {
      soup_message_body_complete(body);
      ++piecesWritten_;
      return;
    }
    if (piecesWritten_ > kStreamPieces)
      return;
    ++piecesWritten_;
    const std::string piece(16 * 1024, ' ');
    soup_message_body_append(body, SOUP_MEMORY_COPY, piece.data(), piece.size());
  }

  test::TempDir temp_;
  test::HttpsServer server_;
  GObjectPtr<GTlsDatabase> trusted_;
  SoupHttpClient client_;
  CountingClient counting_;
  test::FakeClock clock_;
  GLibScheduler scheduler_;
  int piecesWritten_ = 0;
  GObjectPtr<SoupServerMessage> stalled_;
};

TEST_F(HttpsTest, AGoodTableComesThrough) {
  ASSERT_TRUE(server_.ready());
  server_.respond = [](SoupServerMessage* message, const std::string&) {
    reply(message, 200, kTable);
  };
  const auto result = fetch(endpoint());
  ASSERT_TRUE(result);
  const Json* payload = std::get_if<Json>(&*result);
  ASSERT_TRUE(payload) << std::get<Failure>(*result).description();
  EXPECT_EQ((*payload)["rates"],
            (Json{{"USD", 1.0}, {"KRW", 1350.5}, {"EUR", 0.93}, {"JPY", 155.25}}));
  EXPECT_EQ((*payload)["stale"], false);
  ASSERT_EQ(server_.requests.size(), 1u);
  EXPECT_EQ(server_.requests[0].path, "/v2/rates");
  EXPECT_EQ(server_.requests[0].query, "base=USD&quotes=KRW,EUR,JPY");
  EXPECT_EQ(server_.requests[0].accept, "application/json");
  EXPECT_FALSE(server_.requests[0].cookie);
}

TEST_F(HttpsTest, FailuresAreTheOneText) {
  ASSERT_TRUE(server_.ready());
  struct Case {
    const char* name;
    test::HttpsServer::Responder respond;
    std::size_t maxBytes; // what the client reads at most
    Duration deadline = Duration(15);
  };
  const std::string tooLong = std::string(kTable) + std::string(40'000, ' ');
  const std::vector<Case> cases = {
      {"404", [](SoupServerMessage* m, const std::string&) { reply(m, 404, kTable); }, 0},
      {"302",
       [](SoupServerMessage* m, const std::string& path) {
         if (path == "/target")
           return reply(m, 200, kTable);
         soup_server_message_set_redirect(m, 302, "/target");
       },
       0},
      {"announced 40,000 bytes",
       [&](SoupServerMessage* m, const std::string&) { reply(m, 200, tooLong); }, 0},
      {"a chunked stream of 10 MB", [this](SoupServerMessage* m, const std::string&) { stream(m); },
       31'999},
      // The server takes the request and never answers; a short deadline ends it.
      {"a server that stalls",
       [this](SoupServerMessage* m, const std::string&) {
         stalled_ = retained(m);
         soup_server_message_pause(m);
       },
       0, Duration(2)},
  };
  for (const Case& c : cases) {
    server_.requests.clear();
    server_.respond = c.respond;
    counting_.bytes = 0;
    const auto started = std::chrono::steady_clock::now();
    const auto result = fetch(endpoint(), c.deadline);
    ASSERT_TRUE(result) << c.name << ": no answer";
    ASSERT_TRUE(std::holds_alternative<Failure>(*result)) << c.name;
    EXPECT_EQ(std::get<Failure>(*result).description(), kFailure) << c.name;
    EXPECT_EQ(std::get<Failure>(*result).domain(), "Tindlebox.Exchange") << c.name;
    // Only the rates were asked for (a stalled request may not have arrived yet).
    for (const auto& request : server_.requests)
      EXPECT_EQ(request.path, "/v2/rates") << c.name;
    EXPECT_LE(counting_.bytes, c.maxBytes) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << c.name;
  }
  EXPECT_GT(piecesWritten_, 0) << "the stream was served";
  EXPECT_LT(piecesWritten_, kStreamPieces) << "the server could not write all of it";

  // An http location is not requested at all.
  server_.requests.clear();
  const auto result = fetch("http://" + server_.host() + "/v2/rates");
  ASSERT_TRUE(result && std::holds_alternative<Failure>(*result));
  EXPECT_TRUE(server_.requests.empty());
}

// The controller with the real page over the real client: the page asks for the
// rates as it opens and shows them.
TEST_F(HttpsTest, ThePageShowsTheRates) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  ASSERT_TRUE(server_.ready());
  server_.respond = [](SoupServerMessage* message, const std::string&) {
    reply(message, 200, kTable);
  };
  test::FakePlatform fakes;
  WebKitViews views;
  GtkPanelWindows panels(nullptr);
  fakes.bundle.resources = test::appResources();
  fakes.soundClips.resources = test::appResources();
  fakes.launcherWindows.resources = test::appResources();
  fakes.webViews = &views;
  fakes.panelWindows = &panels;
  fakes.exchangeRatesHttp = &client_;
  fakes.defaults.strings["exchangeRatesHost"] = server_.host();
  {
    AppDelegate app(fakes.platform());
    app.applicationDidFinishLaunching();
    ASSERT_TRUE(app.panel().state().web);
    GtkWidget* view = dynamic_cast<WebKitView&>(*app.panel().state().web).widget();
    EXPECT_TRUE(waitFor(view, "(document.querySelector('#rates-table dd[data-code=\"KRW\"]') ||"
                              " {}).textContent === '1,350.5 원'"));
    EXPECT_EQ(evaluate(view, "document.getElementById('rates').dataset.stale"), Json("false"));
  }
  // The table was kept for the next start.
  EXPECT_TRUE(std::filesystem::is_regular_file(fakes.folders.data / kStorageFolderName /
                                               kExchangeRatesCacheName));
}

} // namespace
} // namespace zindle::http_client_test
