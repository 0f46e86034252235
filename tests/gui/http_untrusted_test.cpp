// A server whose certificate the system does not trust is refused before any request
// reaches it. A binary of its own: TLS sessions are resumed within a process, so a
// connection made after a trusted one could skip the check this test is about.
#include "companions/exchange_rates.h"
#include "https_server.h"
#include "platform/linux/glib_scheduler.h"
#include "platform/linux/soup_http_client.h"
#include "support/fake_clock.h"
#include "support/gui_loop.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace zindle::http_untrusted_test {
namespace {

TEST(HttpsUntrusted, AnUnknownCertificateFailsWithoutARequest) {
  test::TempDir temp;
  test::HttpsServer server(temp.path());
  ASSERT_TRUE(server.ready());
  server.respond = [](SoupServerMessage* message, const std::string&) {
    soup_server_message_set_status(message, 200, nullptr);
  };
  SoupHttpClient client({.userAgent = "Zindle/test"}); // the system's trust store
  test::FakeClock clock;
  GLibScheduler scheduler;
  ExchangeRates rates(nullptr, client, clock, scheduler,
                      {.endpoint = *ExchangeRates::endpointFor(server.host())});
  std::optional<ExchangeRates::Result> result;
  rates.fetch(false, [&](const ExchangeRates::Result& r) { result = r; });
  ASSERT_TRUE(test::spinUntil([&] { return result.has_value(); }));
  ASSERT_TRUE(std::holds_alternative<Failure>(*result));
  EXPECT_EQ(std::get<Failure>(*result).description(), kExchangeFailureText);
  EXPECT_TRUE(server.requests.empty());
}

} // namespace
} // namespace zindle::http_untrusted_test
